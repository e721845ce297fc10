/*
 * Reads a dictd dictionary. loadFreeDict decompresses the whole data file into memory, then walks
 * the tab-separated index, decoding each entry's base-64 offset and length and handing that slice
 * of the data to parseFreeDictEntry. The parser reads headword, slash-delimited IPA variants and
 * an angle-bracket tag from the first line. It groups the following lines into senses, each opened
 * by a translation line and optionally followed by one English definition line. An entry reached
 * through several index keys is parsed once, recognised by its offset.
 */
#include "tools/dictgen/freedict.h"

#include <zlib.h>

#include <fstream>
#include <set>

#include "tools/dictgen/text.h"

namespace tesmel::tool {
namespace {

// dictd's offsets and lengths are base-64 numbers.
std::size_t decodeBase64Number(std::string_view text) {
  static constexpr std::string_view DIGITS =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t value = 0;
  // Most significant digit first: "Bc" gives 1 * 64 + 28 = 92.
  for (char c : text) value = value * 64 + DIGITS.find(c);
  return value;
}

// "1. 光, 明かり" -> number 1 and the text after it; a line without a number gives 0.
int senseNumber(std::string_view line, std::string_view& rest) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  std::size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  // A number needs at least one digit and a dot right after it: "12. 光" gives 12, while "12 光" and
  // "光." give 0 and leave `rest` untouched.
  if (i == digits || i >= line.size() || line[i] != '.') return 0;
  rest = trim(line.substr(i + 1));
  return std::stoi(std::string(line.substr(digits, i - digits)));
}

// The merged layout ends a translation line with the next sense's number ("いい, 良い 2.").
std::string_view withoutTrailingNumber(std::string_view text) {
  std::size_t end = text.size();
  if (end == 0 || text[end - 1] != '.') return text;
  std::size_t i = end - 1;
  while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') --i;
  // The number must follow a space and not start the text: "いい, 良い 2." loses " 2.", while "3."
  // alone and "x2." are kept whole.
  if (i == end - 1 || i == 0 || text[i - 1] != ' ') return text;
  return trim(text.substr(0, i - 1));
}

std::vector<std::string> translations(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& part : split(withoutTrailingNumber(text), ",")) {
    std::string_view t = trim(part);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

}  // namespace

FreeDictEntry parseFreeDictEntry(std::string_view text) {
  FreeDictEntry entry;
  std::vector<std::string> lines = split(text, "\n");
  if (lines.empty()) return entry;
  std::string_view head = lines[0];
  std::size_t tagOpen = head.rfind('<');
  // "word /wɜːd/ <n>" yields pos "n" and leaves "word /wɜːd/ " for the headword and IPA; a head
  // with no closing > keeps its tag text.
  if (tagOpen != std::string_view::npos && head.back() == '>') {
    entry.pos = std::string(head.substr(tagOpen + 1, head.size() - tagOpen - 2));
    head = head.substr(0, tagOpen);
  }
  // Without " /" the substring is the whole head, so it all becomes the headword and no IPA is
  // read.
  std::size_t slash = head.find(" /");
  entry.headword = std::string(trim(head.substr(0, slash)));
  while (slash != std::string_view::npos) {
    // Each " /" starts a variant: `open` skips slashes and brackets and `close` stops at the next
    // / or ], so "/a/, /b/" gives a and b.
    std::size_t open = head.find_first_not_of("/[", slash + 1);
    std::size_t close = head.find_first_of("/]", open);
    if (open == std::string_view::npos || close == std::string_view::npos) break;
    std::string variant(head.substr(open, close - open));
    // Narrow transcriptions in square brackets are phonetic detail, not dictionary IPA.
    if (head[open - 1] != '[' && !variant.empty()) entry.ipa.push_back(variant);
    slash = head.find(" /", close);
  }

  // A first pass fixes the layout: if any line has a sense number, numbered lines open senses;
  // otherwise only the line after the head does, and later lines can only fill its definition.
  bool numbered = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view rest;
    if (senseNumber(lines[i], rest) > 0) numbered = true;
  }
  FreeDictSense current;
  bool open = false;
  // A sense without translations is dropped here, so a numbered line with nothing after its number
  // never reaches the entry.
  auto close = [&] {
    if (open && !current.japanese.empty()) entry.senses.push_back(current);
    current = {};
    open = false;
  };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view rest;
    // In the merged layout the first sense has no number of its own ("骨 2.").
    if (numbered ? senseNumber(line, rest) > 0 || i == 1 : i == 1) {
      close();
      open = true;
      // An unnumbered first line of the numbered layout takes its whole trimmed text as
      // translations.
      current.japanese = translations(numbered && senseNumber(line, rest) > 0 ? rest : trim(line));
    } else if (open && current.definition.empty() && !trim(line).empty()) {
      current.definition = std::string(trim(line));
    }
  }
  close();
  return entry;
}

Result<FreeDict> loadFreeDict(const std::string& indexPath, const std::string& dataPath) {
  gzFile gz = gzopen(dataPath.c_str(), "rb");
  if (gz == nullptr) return Error{"cannot open " + dataPath};
  std::string data;
  char buffer[1 << 16];
  int n = 0;
  while ((n = gzread(gz, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(n));
  bool failed = n < 0;
  gzclose(gz);
  if (failed) return Error{dataPath + ": not a readable gzip file"};

  std::ifstream index(indexPath);
  if (!index) return Error{"cannot open " + indexPath};
  FreeDict dict;
  std::set<std::size_t> seen;  // the index lists one entry under several keys
  std::string line;
  int lineNo = 0;
  while (std::getline(index, line)) {
    ++lineNo;
    std::vector<std::string> fields = split(line, "\t");
    // A malformed index line fails the whole load rather than skipping one entry.
    if (fields.size() != 3) return Error{indexPath + ":" + std::to_string(lineNo) + ": expected 3 fields"};
    if (startsWith(fields[0], "00database")) continue;
    std::size_t offset = decodeBase64Number(fields[1]);
    std::size_t size = decodeBase64Number(fields[2]);
    // The bounds are checked before taking the slice, so a corrupt index gives an error instead of
    // a cut-off entry.
    if (offset + size > data.size()) {
      return Error{indexPath + ":" + std::to_string(lineNo) + ": entry beyond the end of " + dataPath};
    }
    if (!seen.insert(offset).second) continue;
    FreeDictEntry entry = parseFreeDictEntry(std::string_view(data).substr(offset, size));
    if (entry.headword.empty()) continue;
    // Several entries with one headword are kept in index order.
    dict[entry.headword].push_back(std::move(entry));
  }
  return dict;
}

}  // namespace tesmel::tool
