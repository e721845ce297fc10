/*
 * Loads EDICT: the EUC-JP file is converted to UTF-8 with iconv and each line is parsed into
 * kanji, reading, senses and a common flag. Entries are indexed by their Japanese writings and by
 * a lower-cased gloss key from glossKey, so lookup and glossHits answer from maps. parseEdictLine
 * separates tag groups in leading parentheses from the gloss text, and a numbered group starts a
 * new sense.
 */
#include "tools/dictgen/edict.h"

#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "tools/dictgen/text.h"

namespace tesmel::tool {
namespace {

// EDICT's tags in parentheses; any other parenthesised text is a note inside the gloss.
bool isTag(std::string_view token) {
  static const std::set<std::string_view> TAGS = {
      "n", "n-adv", "n-t", "n-suf", "n-pref", "n-pr", "vs", "vs-i", "vs-s", "vs-c", "vi", "vt", "vk", "vz", "vn", "vr",
      "v1", "v1-s", "v5aru", "v5b", "v5g", "v5k", "v5k-s", "v5m", "v5n", "v5r", "v5r-i", "v5s", "v5t", "v5u", "v5u-s",
      "v2a-s", "v4r", "v4h", "adj-i", "adj-ix", "adj-na", "adj-no", "adj-pn", "adj-t", "adj-f", "adj-nari", "adj-ku",
      "adj-shiku", "adv", "adv-to", "aux", "aux-v", "aux-adj", "conj", "cop", "ctr", "exp", "int", "num", "pn", "pref",
      "prt", "suf", "unc", "uk", "uK", "abbr", "arch", "ateji", "chn", "col", "derog", "eK", "ek", "fam", "fem", "gikun",
      "hon", "hum", "iK", "id", "ik", "io", "joc", "m-sl", "male", "male-sl", "oK", "obs", "obsc", "ok", "on-mim",
      "poet", "pol", "rare", "sens", "sl", "vulg", "X", "yoji", "comp", "food", "geom", "ling", "MA", "math", "mil",
      "physics", "Buddh", "Shinto", "Christn", "astron", "baseb", "biol", "bot", "chem", "econ", "engr", "finc", "geol",
      "law", "mahj", "med", "music", "shogi", "sports", "sumo", "zool", "anat", "archit", "bus", "P", "net-sl", "proverb",
      "quote", "dated", "hist", "char", "company", "given", "organization", "person", "place", "product", "station",
      "surname", "unclass", "work"};
  return TAGS.count(token) > 0;
}

// A group is all digits (a sense number) or a comma list of tags only: "(n,vs)" is a group, "(usu.
// rare)" is not, and "()" is not.
bool isTagGroup(std::string_view inside) {
  if (inside.empty()) return false;
  bool number = std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (number) return true;
  for (const std::string& token : split(inside, ",")) {
    if (!isTag(token)) return false;
  }
  return true;
}

Result<std::string> eucJpToUtf8(const std::string& input) {
  // Fails when iconv offers no EUC-JP to UTF-8 conversion.
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) return Error{"iconv has no EUC-JP"};
  std::string out;
  out.resize(input.size() * 2 + 16);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) {
      // A byte EUC-JP cannot hold: skip it rather than lose the whole file.
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  // The output is trimmed to the bytes iconv actually wrote.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

const std::string& EdictEntry::display() const {
  // The reading is shown when there is no kanji, or when the first sense is tagged uk; otherwise
  // the kanji is shown.
  if (kanji.empty()) return reading;
  if (!senses.empty() && std::count(senses[0].tags.begin(), senses[0].tags.end(), "uk") > 0) return reading;
  return kanji;
}

bool EdictEntry::hasTag(std::string_view tag) const {
  return std::any_of(senses.begin(), senses.end(), [&](const EdictSense& s) {
    return std::find(s.tags.begin(), s.tags.end(), tag) != s.tags.end();
  });
}

std::string glossHead(std::string_view gloss) {
  std::string_view g = trim(gloss);
  // Leading notes are stripped while each has a closing parenthesis: "(n) to run (fast)" becomes
  // "to run (fast)", then "to run", then "run".
  while (!g.empty() && g.front() == '(') {
    std::size_t close = g.find(')');
    if (close == std::string_view::npos) break;
    g = trim(g.substr(close + 1));
  }
  // A trailing note too: "star (usu. not including the Sun)" is star.
  while (!g.empty() && g.back() == ')') {
    std::size_t open = g.rfind(" (");
    if (open == std::string_view::npos) break;
    g = trim(g.substr(0, open));
  }
  if (startsWith(g, "to ")) g.remove_prefix(3);
  if (startsWith(g, "the ")) g.remove_prefix(4);  // "the world" is world
  return std::string(g);
}

// glossHits only lower-cases its query, so a query matches only when it is already a bare head
// such as "run".
std::string glossKey(std::string_view gloss) { return lowerAscii(glossHead(gloss)); }

std::optional<EdictEntry> parseEdictLine(std::string_view line) {
  // " /" separates the head from the gloss list.
  std::size_t slash = line.find(" /");
  // The first line is the file's own header, not an entry.
  if (slash == std::string_view::npos || line.find("Copyright Electronic Dictionary") != std::string_view::npos) {
    return std::nullopt;
  }
  EdictEntry entry;
  std::string_view head = line.substr(0, slash);
  std::size_t bracket = head.find(" [");
  // A "KANJI [reading]" head gives both fields; any other head is a reading alone.
  if (bracket != std::string_view::npos && head.back() == ']') {
    entry.kanji = std::string(head.substr(0, bracket));
    entry.reading = std::string(head.substr(bracket + 2, head.size() - bracket - 3));
  } else {
    entry.reading = std::string(trim(head));
  }
  std::vector<std::string> parts = split(line.substr(slash + 2), "/");
  std::vector<std::string> pendingTags;
  for (const std::string& raw : parts) {
    std::string_view g = trim(raw);
    if (g.empty()) continue;
    if (g == "(P)") {
      entry.common = true;
      continue;
    }
    if (startsWith(g, "EntL")) continue;
    std::vector<std::string> tags;
    // The first gloss always opens a sense; later glosses open one only after a number group.
    // Traced: "(n) (1) dog/hound/(2) spy" gives sense 0 {n: dog, hound} and sense 1 {spy}.
    bool newSense = entry.senses.empty();
    while (!g.empty() && g.front() == '(') {
      std::size_t close = g.find(')');
      if (close == std::string_view::npos) break;
      std::string_view inside = g.substr(1, close - 1);
      if (!isTagGroup(inside)) break;
      bool number = std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (number) {
        newSense = true;
      } else {
        for (const std::string& t : split(inside, ",")) tags.push_back(t);
      }
      g = trim(g.substr(close + 1));
    }
    if (newSense) {
      entry.senses.push_back({});
      entry.senses.back().tags = pendingTags;
      pendingTags.clear();
    }
    auto& sense = entry.senses.back();
    sense.tags.insert(sense.tags.end(), tags.begin(), tags.end());
    if (!g.empty()) sense.glosses.emplace_back(g);
  }
  // A line with no gloss or no reading yields no entry.
  if (entry.senses.empty() || entry.reading.empty()) return std::nullopt;
  return entry;
}

Edict Edict::fromEntries(std::vector<EdictEntry> entries) {
  Edict edict;
  edict.entries_ = std::move(entries);
  for (std::size_t e = 0; e < edict.entries_.size(); ++e) {
    const EdictEntry& entry = edict.entries_[e];
    // An entry is keyed by both its kanji and its reading, so a lookup by either writing finds it.
    if (!entry.kanji.empty()) edict.byJapanese_[entry.kanji].push_back(e);
    edict.byJapanese_[entry.reading].push_back(e);
    for (std::size_t s = 0; s < entry.senses.size(); ++s) {
      for (std::size_t g = 0; g < entry.senses[s].glosses.size(); ++g) {
        // Each gloss is recorded as an (entry, sense, gloss) index triple under its key.
        edict.byGloss_[glossKey(entry.senses[s].glosses[g])].push_back({e, s, g});
      }
    }
  }
  return edict;
}

Result<Edict> Edict::load(const std::string& eucJpPath) {
  std::ifstream file(eucJpPath, std::ios::binary);
  if (!file) return Error{"cannot open " + eucJpPath};
  std::stringstream buffer;
  buffer << file.rdbuf();
  Result<std::string> text = eucJpToUtf8(buffer.str());
  if (!text) return Error{eucJpPath + ": " + text.error()};
  std::vector<EdictEntry> entries;
  for (const std::string& line : split(*text, "\n")) {
    if (std::optional<EdictEntry> entry = parseEdictLine(line)) entries.push_back(std::move(*entry));
  }
  // A file with no parseable line is an error rather than an empty dictionary.
  if (entries.empty()) return Error{eucJpPath + ": no EDICT entries"};
  return fromEntries(std::move(entries));
}

std::vector<const EdictEntry*> Edict::lookup(std::string_view japanese) const {
  std::vector<const EdictEntry*> out;
  auto it = byJapanese_.find(japanese);
  if (it == byJapanese_.end()) return out;
  // The pointers lead into entries_ and live as long as the Edict.
  for (std::size_t e : it->second) out.push_back(&entries_[e]);
  return out;
}

const std::vector<GlossHit>& Edict::glossHits(std::string_view english) const {
  // A static empty vector lets a miss return a reference as well.
  static const std::vector<GlossHit> NONE;
  auto it = byGloss_.find(lowerAscii(english));
  return it == byGloss_.end() ? NONE : it->second;
}

}  // namespace tesmel::tool
