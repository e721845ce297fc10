#include "tools/dictgen/word_list.h"

#include <simdjson.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "engine/core/utf16.h"
#include "tools/dictgen/text.h"

namespace tesmel::tool {
namespace {

// A form tagged this often in WordNet is a word of its own (building, feeling, interested).
constexpr int OWN_WORD_TAGS = 10;
// A regular form WordNet lists as a lemma of its own and the corpus uses this many times as
// often as its base is a word of its own (physics, scissors, bored), not a plural or
// participle (years, hours); irregular forms never are (won is win, not the currency).
constexpr double OWN_WORD_RATIO = 3;
constexpr double PARTICIPLE_RATIO = 2;
// A capitalised word WordNet tags this often in lower case is no surname (Congress, Mark).
constexpr int NAME_TAGS = 5;
// Shorter words are no spelling variants of one another (for, four; or, our).
constexpr std::size_t MIN_VARIANT_LENGTH = 4;
// How WordNet marks a slur in a definition ("offensive" alone also describes smells).
constexpr std::string_view SLUR_MARKS[] = {"ethnic slur", "offensive term", "disparaging term", "derogatory term",
                                           "offensive name", "disparaging name"};

// Pieces of contractions that a subtitle corpus counts as words (don't, we'll, I'd).
bool contractionPiece(std::string_view w) {
  static const std::set<std::string_view> PIECES = {"don", "doesn", "didn", "isn", "wasn", "aren", "weren", "couldn",
                                                    "wouldn", "shouldn", "hasn", "haven", "hadn", "ain", "ll", "ve", "re", "em"};
  return PIECES.count(w) > 0;
}

bool plainWord(const std::string& w) {
  // Single letters are letters, not words ("a" is the article).
  if (w.size() < 2 && w != "a") return false;
  if (w.front() == '-' || w.back() == '-' || contractionPiece(w)) return false;
  if (w == "o'clock") return true;
  return std::all_of(w.begin(), w.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

double countOf(const CorpusCounts& corpus, const std::string& word) {
  auto it = corpus.find(word);
  return it == corpus.end() ? 0 : it->second;
}

}  // namespace

const std::vector<std::string> CALENDAR_WORDS = {
    "January", "February", "March",  "April",   "May",       "June",     "July",   "August",
    "September", "October", "November", "December", "Monday", "Tuesday", "Wednesday", "Thursday",
    "Friday",  "Saturday", "Sunday"};

bool isInflection(const std::string& word, const std::map<std::string, int, std::less<>>& pool,
                  const WordNet& wordnet, const CorpusCounts& corpus) {
  for (char pos : {'n', 'v', 'a'}) {
    for (const std::string& base : wordnet.baseForms(word, pos)) {
      if (pool.count(base) == 0) continue;
      if (wordnet.isLemma(word) && !wordnet.isException(word) &&
          countOf(corpus, word) >= OWN_WORD_RATIO * std::max(1.0, countOf(corpus, base))) {
        continue;
      }
      // A participle WordNet lists as an adjective and the corpus uses twice as often as its
      // verb is that adjective (bored beside bore).
      if (pos == 'v' && wordnet.isLemma(word, 'a') && (endsWith(word, "ed") || endsWith(word, "ing")) &&
          countOf(corpus, word) >= PARTICIPLE_RATIO * std::max(1.0, countOf(corpus, base))) {
        continue;
      }
      // The form counts as a word of its own only through another part of speech
      // (left, thought, building), not as the same part again (years, men).
      int own = 0;
      for (char other : {'n', 'v', 'a', 'r'}) {
        if (other == pos) continue;
        for (const WnSense& s : wordnet.senses(word, other)) own += s.count;
      }
      if (own < OWN_WORD_TAGS) return true;
    }
  }
  return false;
}

Result<std::vector<Candidate>> readCandidates(const std::string& scowlDir, const std::vector<int>& grades,
                                              const WordNet& wordnet, const CorpusCounts& corpus) {
  CorpusCounts lower;
  for (const auto& [word, count] : corpus) lower[lowerAscii(word)] += count;
  std::map<std::string, int, std::less<>> pool;  // word -> lowest grade
  for (int grade : grades) {
    for (const char* variety : {"english", "american"}) {
      std::string path = scowlDir + "/" + variety + "-words." + std::to_string(grade);
      std::ifstream file(path);
      if (!file) return Error{"cannot open " + path};
      std::string line;
      while (std::getline(file, line)) {
        std::string word(trim(line));
        if (!plainWord(word)) continue;
        pool.emplace(word, grade);
      }
    }
  }
  if (pool.empty()) return Error{scowlDir + ": no words"};
  std::vector<Candidate> out;
  for (const auto& [word, grade] : pool) {
    if (isInflection(word, pool, wordnet, lower)) continue;
    out.push_back({word, grade, 0, wordnet.totalCount(word)});
  }
  for (const std::string& word : CALENDAR_WORDS) out.push_back({word, 0, 0, 0});
  out.push_back({"I", 0, 0, 0});
  return out;
}

Result<CorpusCounts> readCorpus(const std::string& frequencyJson) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.load(frequencyJson).get(root)) {
    return Error{frequencyJson + ": " + simdjson::error_message(error)};
  }
  simdjson::dom::array list;
  if (root.get_array().get(list)) return Error{frequencyJson + ": expected an array of words"};
  CorpusCounts out;
  for (simdjson::dom::element item : list) {
    std::string_view word;
    double count = 0;
    if (item["word"].get_string().get(word) || item["count"].get_double().get(count)) {
      int64_t whole = 0;
      if (item["word"].get_string().get(word) || item["count"].get_int64().get(whole)) {
        return Error{frequencyJson + ": an entry without word and count"};
      }
      count = static_cast<double>(whole);
    }
    out[std::string(word)] += count;
  }
  return out;
}

std::map<std::string, std::string, std::less<>> readSpellingVariants(const std::string& scowlDir,
                                                                     const std::vector<int>& grades) {
  auto read = [&](const char* variety) {
    std::set<std::string, std::less<>> words;
    for (int grade : grades) {
      std::ifstream file(scowlDir + "/" + variety + "-words." + std::to_string(grade));
      std::string line;
      while (std::getline(file, line)) words.emplace(trim(line));
    }
    return words;
  };
  std::set<std::string, std::less<>> british = read("british");
  std::set<std::string, std::less<>> american = read("american");
  static const std::pair<std::string_view, std::string_view> ENDINGS[] = {
      {"or", "our"},   {"er", "re"},       {"ize", "ise"},       {"yze", "yse"},           {"ense", "ence"},
      {"og", "ogue"},  {"eler", "eller"},  {"eled", "elled"},   {"eling", "elling"},     {"ization", "isation"}};
  std::map<std::string, std::string, std::less<>> out;
  for (const std::string& word : american) {
    if (word.size() < MIN_VARIANT_LENGTH) continue;  // for is not four
    for (const auto& [us, uk] : ENDINGS) {
      if (!endsWith(word, us)) continue;
      std::string variant = word.substr(0, word.size() - us.size()) + std::string(uk);
      if (british.count(variant) > 0 && american.count(variant) == 0) out.emplace(word, variant);
    }
  }
  return out;
}

std::set<std::string> readNames(const std::string& scowlDir, const WordNet& wordnet) {
  std::set<std::string> names;
  for (const char* list : {"english-proper-names", "american-proper-names", "english-upper", "american-upper"}) {
    bool upper = std::string_view(list).find("upper") != std::string_view::npos;
    for (int grade : {10, 20, 35, 40, 50}) {
      std::ifstream file(scowlDir + "/" + list + "." + std::to_string(grade));
      std::string line;
      while (std::getline(file, line)) {
        std::string word(trim(line));
        if (word.empty() || word[0] < 'A' || word[0] > 'Z') continue;
        // The capitalised-word lists also hold institutions (Congress, Senate) whose
        // lower-case words are common; only those WordNet hardly tags are names there.
        if (upper && wordnet.totalCount(lowerAscii(word)) >= NAME_TAGS) continue;
        names.insert(word);
      }
    }
  }
  return names;
}

void addFrequencies(std::vector<Candidate>& candidates, const CorpusCounts& corpus, const WordNet& wordnet,
                    const std::set<std::string>& names) {
  std::map<std::string, std::size_t, std::less<>> byId;
  for (std::size_t i = 0; i < candidates.size(); ++i) byId.emplace(candidates[i].id, i);
  std::map<std::string, double, std::less<>> lower;  // for the calendar words
  for (const auto& [word, total] : corpus) {
    std::string key = lowerAscii(word);
    lower[key] += total;
    double count = names.count(word) > 0 ? NAME_SHARE * total : total;
    if (auto it = byId.find(key); it != byId.end()) {
      candidates[it->second].frequency += count;
      continue;
    }
    if (word == "I") continue;
    // Verbs first: "does" is do, not the plural of doe.
    for (char pos : {'v', 'n', 'a'}) {
      bool added = false;
      for (const std::string& base : wordnet.baseForms(key, pos)) {
        if (auto it = byId.find(base); it != byId.end()) {
          candidates[it->second].frequency += count;
          added = true;
          break;
        }
      }
      if (added) break;
    }
  }
  // Month names that are also common words (May, March) borrow the median month's count.
  std::vector<double> months;
  for (std::size_t m = 0; m < 12; ++m) {
    const std::string& month = CALENDAR_WORDS[m];
    if (month != "May" && month != "March") months.push_back(lower[lowerAscii(month)]);
  }
  std::sort(months.begin(), months.end());
  for (Candidate& c : candidates) {
    bool calendar = std::find(CALENDAR_WORDS.begin(), CALENDAR_WORDS.end(), c.id) != CALENDAR_WORDS.end();
    if (!calendar) continue;
    c.frequency = (c.id == "May" || c.id == "March") ? months[months.size() / 2] : lower[lowerAscii(c.id)];
  }
  if (auto it = byId.find("I"); it != byId.end()) candidates[it->second].frequency = lower["i"];
}

std::string exclusionReason(const std::string& id, const WordNet& wordnet,
                            const std::map<std::string, std::string, std::less<>>& excluded,
                            const std::map<std::string, std::string, std::less<>>& handGlosses) {
  if (auto it = excluded.find(id); it != excluded.end()) return it->second;
  bool anySense = false;
  bool allMarked = true;
  for (char pos : {'n', 'v', 'a', 'r'}) {
    for (const WnSense& s : wordnet.senses(id, pos)) {
      anySense = true;
      std::string definition = lowerAscii(s.synset->definition);
      allMarked = allMarked && std::any_of(std::begin(SLUR_MARKS), std::end(SLUR_MARKS), [&](std::string_view m) {
                    return definition.find(m) != std::string::npos;
                  });
    }
  }
  if (anySense && allMarked) return "slur or derogatory term";
  if (id.size() == 2 && handGlosses.count(id) == 0) return "not a word (symbol, abbreviation or sound)";
  return {};
}

void rankCandidates(std::vector<Candidate>& candidates) {
  bool corpus = std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.frequency > 0; });
  std::sort(candidates.begin(), candidates.end(), [corpus](const Candidate& a, const Candidate& b) {
    if (corpus && a.frequency != b.frequency) return a.frequency > b.frequency;
    if (!corpus && a.grade != b.grade) return a.grade < b.grade;
    if (!corpus && a.senseTags != b.senseTags) return a.senseTags > b.senseTags;
    return core::lessUtf16(a.id, b.id);
  });
}

}  // namespace tesmel::tool
