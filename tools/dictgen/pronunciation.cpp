/*
 * Converts pronunciations between Festival's CMU lexicon, espeak-ng output and the dictionary's
 * own IPA. loadCmu turns each lexicon line into IPA with stress marks through parseCmuLine.
 * chooseIpa picks the FreeDict variant nearest an American transcription by edit distance over
 * comparable(), which strips stress, length and grouping marks. espeakIpa runs espeak-ng once for
 * a whole word list, americanIpa normalises that output, and displayIpa turns stress marks into
 * accents on vowels.
 */
#include "tools/dictgen/pronunciation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tools/dictgen/text.h"

// Passed to posix_spawnp so espeak-ng inherits this process's environment.
extern char** environ;

namespace tesmel::tool {
namespace {

// Unstressed ah and er become the reduced ə and ɚ, stressed ones keep ʌ and ɝ; a phone outside the
// table gives an empty symbol, which makes parseCmuLine reject the whole line.
std::string_view phoneIpa(std::string_view phone, bool stressed) {
  static const std::map<std::string_view, std::string_view> TABLE = {
      {"aa", "ɑ"}, {"ae", "æ"}, {"ah", "ʌ"}, {"ao", "ɔ"}, {"aw", "aʊ"}, {"ax", "ə"}, {"ay", "aɪ"},
      {"eh", "ɛ"}, {"er", "ɝ"}, {"ey", "eɪ"}, {"ih", "ɪ"}, {"iy", "i"}, {"ow", "oʊ"}, {"oy", "ɔɪ"},
      {"uh", "ʊ"}, {"uw", "u"}, {"b", "b"}, {"ch", "tʃ"}, {"d", "d"}, {"dh", "ð"}, {"f", "f"},
      {"g", "ɡ"}, {"hh", "h"}, {"jh", "dʒ"}, {"k", "k"}, {"l", "l"}, {"m", "m"}, {"n", "n"},
      {"ng", "ŋ"}, {"p", "p"}, {"r", "r"}, {"s", "s"}, {"sh", "ʃ"}, {"t", "t"}, {"th", "θ"},
      {"v", "v"}, {"w", "w"}, {"y", "j"}, {"z", "z"}, {"zh", "ʒ"}};
  if (!stressed && phone == "ah") return "ə";
  if (!stressed && phone == "er") return "ɚ";
  auto it = TABLE.find(phone);
  return it == TABLE.end() ? std::string_view{} : it->second;
}

bool isVowel(char32_t c) {
  // Only these code points count as vowels; length marks and combining diacritics do not.
  static const std::u32string VOWELS = U"aeiouæɑɒɔəɛɜɝɚɪʊʌyɐɘɵøœɨʉ";
  return VOWELS.find(c) != std::u32string::npos;
}

// Letters only, for comparing transcriptions of different conventions.
std::u32string comparable(std::string_view ipa) {
  std::u32string out;
  for (char32_t c : codePoints(ipa)) {
    // 0x0361 is the tie bar and 0x0329 the syllabic mark.
    if (c == U'ˈ' || c == U'ˌ' || c == U'ː' || c == U'.' || c == U'(' || c == U')' || c == U' ' ||
        c == 0x0361 || c == 0x0329) {
      continue;
    }
    // ɹ and r, ɚ and ɝ, and the IPA ɡ and ASCII g compare equal: "ˈwɔːtɚ" becomes "wɔtɝ".
    out.push_back(c == U'ɹ' ? U'r' : c == U'ɚ' ? U'ɝ' : c == U'ɡ' ? U'g' : c);
  }
  return out;
}

// Levenshtein distance kept in one row; `diagonal` holds the previous row's value at j - 1. "kæt"
// against "kɑt" gives 1.
std::size_t distance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

bool isFragment(std::string_view ipa) {
  return ipa.empty() || ipa.front() == '-' || ipa.back() == '-' || ipa.find("...") != std::string_view::npos;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> parseCmuLine(std::string_view line) {
  if (!startsWith(line, "(\"")) return std::nullopt;
  std::size_t endQuote = line.find('"', 2);
  if (endQuote == std::string_view::npos) return std::nullopt;
  std::string word(line.substr(2, endQuote - 2));
  std::string ipa;
  // Syllables: ((phones...) stress), the list itself in one more pair of parentheses.
  std::size_t at = line.find("(((", endQuote);
  if (at == std::string_view::npos) return std::nullopt;
  // "(((l ay t) 1))": `at` moves to the third parenthesis, which opens the first syllable's phone
  // list.
  at += 2;
  int syllables = 0;
  while (at < line.size() && line[at] == '(') {
    ++syllables;
    std::size_t close = line.find(')', at);
    if (close == std::string_view::npos) return std::nullopt;
    std::vector<std::string> phones = split(line.substr(at + 1, close - at - 1), " ");
    std::size_t after = line.find(')', close + 1);
    if (after == std::string_view::npos) return std::nullopt;
    std::string_view stress = trim(line.substr(close + 1, after - close - 1));
    bool stressed = stress == "1" || stress == "2";
    if (stress == "1") ipa += "ˈ";
    if (stress == "2") ipa += "ˌ";
    for (const std::string& phone : phones) {
      std::string_view symbol = phoneIpa(phone, stressed);
      if (symbol.empty()) return std::nullopt;
      ipa += symbol;
    }
    at = after + 1;
    while (at < line.size() && line[at] == ' ') ++at;
    // Each further syllable starts with "((", so stepping past the first parenthesis leaves `at`
    // on its phone list; anything else ends the list. "(((l ay t) 1))" gives "ˈlaɪt", then "laɪt"
    // below.
    if (at + 1 < line.size() && line[at] == '(' && line[at + 1] == '(') {
      ++at;
    } else {
      break;
    }
  }
  if (ipa.empty()) return std::nullopt;
  // A single syllable needs no stress mark.
  if (syllables == 1 && startsWith(ipa, "ˈ")) ipa.erase(0, std::string_view("ˈ").size());
  return std::make_pair(std::move(word), std::move(ipa));
}

Result<CmuLexicon> loadCmu(const std::string& path) {
  std::ifstream file(path);
  if (!file) return Error{"cannot open " + path};
  CmuLexicon lexicon;
  std::string line;
  while (std::getline(file, line)) {
    if (auto entry = parseCmuLine(line)) {
      auto& list = lexicon[entry->first];
      // Duplicates are dropped in file order, so the first pronunciation listed stays first, which
      // chooseIpa falls back to.
      if (std::find(list.begin(), list.end(), entry->second) == list.end()) list.push_back(entry->second);
    }
  }
  // A file that yields no entries at all is reported as an error rather than an empty lexicon.
  if (lexicon.empty()) return Error{path + ": no pronunciations"};
  return lexicon;
}

std::string chooseIpa(const std::vector<std::string>& freeDict, const std::vector<std::string>& american) {
  const std::string* best = nullptr;
  std::size_t bestDistance = 0;
  for (const std::string& variant : freeDict) {
    if (isFragment(variant)) continue;
    // With no American transcription every distance is 0, so the first non-fragment variant wins.
    std::size_t d = american.empty() ? 0 : SIZE_MAX;
    for (const std::string& a : american) d = std::min(d, distance(comparable(variant), comparable(a)));
    // Optional sounds in parentheses are harder to read: such variants lose ties.
    if (variant.find('(') != std::string::npos && d < SIZE_MAX) ++d;
    // Strictly smaller only: among equal distances the earliest variant stays.
    if (best == nullptr || d < bestDistance) {
      best = &variant;
      bestDistance = d;
    }
  }
  // A FreeDict variant far from every American one is British: the American one is shown.
  if (best != nullptr && (american.empty() || bestDistance <= 1)) return *best;
  // Empty when neither source has a usable transcription.
  return american.empty() ? std::string{} : american.front();
}

Result<std::vector<std::string>> espeakIpa(const std::vector<std::string>& words, const std::string& espeak) {
  namespace fs = std::filesystem;
  // The process id keeps concurrent runs apart; the Cleanup object below removes the directory on
  // every return path.
  fs::path dir = fs::temp_directory_path() / ("tesmel-espeak-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error{"cannot create " + dir.string() + ": " + ec.message()};
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } cleanup{dir};
  std::string in = (dir / "words.txt").string();
  std::string out = (dir / "ipa.txt").string();
  {
    // A full stop ends each word's clause, so that every word gets a line of its own.
    std::ofstream file(in);
    for (const std::string& w : words) file << w << ".\n";
    if (!file) return Error{"cannot write " + in};
  }
  // -q keeps espeak-ng silent, --ipa prints IPA on standard output and -f reads the words from the
  // file.
  std::vector<std::string> argv = {espeak, "-v", "en-us", "-q", "--ipa", "-f", in};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output (descriptor 1) goes to the result file; its standard error is left
  // as it is.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // posix_spawnp looks espeak up on PATH and runs it directly, with no shell to interpret the
  // arguments.
  int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return Error{"cannot start " + espeak};
  int status = 0;
  // A failed wait, a death by signal or a non-zero exit code all give the same error.
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error{espeak + " failed"};
  std::ifstream result(out);
  std::vector<std::string> ipa;
  std::string line;
  while (std::getline(result, line)) ipa.emplace_back(trim(line));
  // Results are matched to words by line position, so any other line count is an error instead of
  // misaligned IPA.
  if (ipa.size() != words.size()) {
    return Error{espeak + " gave " + std::to_string(ipa.size()) + " lines for " + std::to_string(words.size()) + " words"};
  }
  return ipa;
}

std::string americanIpa(std::string_view espeak, std::string_view word) {
  std::string spelling = lowerAscii(word);
  // The spelling's t and d decide how a flap is written below.
  bool t = spelling.find('t') != std::string::npos;
  bool d = spelling.find('d') != std::string::npos;
  std::string out;
  bool primary = false;
  std::u32string cps = codePoints(espeak);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    // Length marks, spaces and underscores are dropped.
    if (c == U'ː' || c == U' ' || c == U'_') continue;
    if (c == U'ɜ') {
      out += "ɝ";
      // ɜːɹ is one sound, unless a vowel follows (hurry: hɝri).
      if (i + 2 < cps.size() && cps[i + 1] == U'ː' && cps[i + 2] == U'ɹ' && (i + 3 == cps.size() || !isVowel(cps[i + 3]))) i += 2;
      continue;
    }
    if (c == U'ˈ') {
      // A second primary stress (compounds) is a secondary one.
      out += primary ? "ˌ" : "ˈ";
      primary = true;
      continue;
    }
    // The vowel of "or" is ɔ in American notation (espeak-ng writes oːɹ).
    if (c == U'o' && i + 2 < cps.size() && cps[i + 1] == U'ː' && cps[i + 2] == U'ɹ') c = U'ɔ';
    if (c == U'ɐ') c = U'ə';
    if (c == U'ᵻ') c = U'ɪ';
    // A glottal stop is written t.
    if (c == U'ʔ') c = U't';
    // A flap becomes d only when the spelling has a d and no t: "ladder" gets d, "water" and
    // "daughter" get t.
    if (c == U'ɾ') c = (d && !t) ? U'd' : U't';
    appendUtf8(out, c);
  }
  return out;
}

std::string displayIpa(std::string_view ipa) {
  // One vowel group needs no stress accent.
  std::size_t nuclei = 0;
  bool inVowel = false;
  for (char32_t c : codePoints(ipa)) {
    bool v = isVowel(c);
    if (v && !inVowel) ++nuclei;
    // The non-syllabic mark 0x032F and the length mark do not end a vowel run, so a marked
    // diphthong counts once.
    if (c != 0x032F && c != U'ː') inVowel = v;
  }
  std::string out;
  char32_t pending = 0;  // accent waiting for the next vowel
  for (char32_t c : codePoints(ipa)) {
    if (c == U'ˈ' || c == U'ˌ') {
      // Combining acute 0x0301 for primary, grave 0x0300 for secondary stress, written after the
      // vowel they fall on.
      pending = c == U'ˈ' ? char32_t{0x0301} : char32_t{0x0300};
      continue;
    }
    if (c == U'/' || c == U'.' || c == 0x0361) continue;  // slashes, syllable dots, tie bars
    appendUtf8(out, c == U'ɹ' ? U'r' : c);
    // "ˈsɪti" has two nuclei and becomes "sɪ́ti"; with one nucleus the accent is never written, so
    // "ˈlaɪt" shows as "laɪt".
    if (pending != 0 && isVowel(c) && nuclei > 1) {
      appendUtf8(out, pending);
      pending = 0;
    }
  }
  return out;
}

}  // namespace tesmel::tool
