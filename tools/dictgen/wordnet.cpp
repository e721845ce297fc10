/*
 * Loads the WordNet database files (data.*, index.*, the optional *.exc lists and cntlist.rev)
 * into maps keyed by part-of-speech letter and answers lookups on them. load fills synsets by byte
 * offset, lemma-to-offset lists, irregular forms with their bases, and tag counts by sense key;
 * every query reads only those maps. senses joins the index with the synsets and rebuilds each
 * sense key with senseKey to find its count, and totalCount and baseForms build on senses and
 * isLemma. sharedWords compares a definition with a synset by word stems.
 */
#include "tools/dictgen/wordnet.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/dictgen/text.h"

namespace tesmel::tool {
namespace {

// Parallel to POS_LETTERS: position p names the files for letter POS_LETTERS[p].
constexpr std::string_view FILE_NAMES[] = {"noun", "verb", "adj", "adv"};
constexpr char POS_LETTERS[] = {'n', 'v', 'a', 'r'};

std::vector<std::string> fields(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  std::string f;
  while (in >> f) out.push_back(f);
  return out;
}

// Drops a trailing adjective marker: "big(a)" becomes "big".
std::string stripMarker(std::string word) {
  std::size_t paren = word.find('(');
  if (paren != std::string::npos) word.erase(paren);
  return word;
}

// Parses a data.* line; false when the line is not a synset.
bool parseSynset(const std::string& line, char filePos, std::uint32_t& offset, WnSynset& s) {
  // Lines starting with a space are the license header at the top of each data file.
  if (line.empty() || line[0] == ' ') return false;
  std::size_t bar = line.find(" | ");
  std::vector<std::string> f = fields(std::string_view(line).substr(0, bar));
  if (f.size() < 4) return false;
  offset = static_cast<std::uint32_t>(std::stoul(f[0]));
  s.lexFile = std::stoi(f[1]);
  s.pos = filePos;
  s.satellite = f[2] == "s";
  std::size_t i = 3;
  // The word count and lex ids are hexadecimal; the pointer count below is decimal.
  int wordCount = std::stoi(f[i++], nullptr, 16);
  for (int w = 0; w < wordCount && i + 1 < f.size(); ++w) {
    s.words.push_back(stripMarker(f[i]));
    s.lexIds.push_back(std::stoi(f[i + 1], nullptr, 16));
    i += 2;
  }
  if (i >= f.size()) return false;
  int pointerCount = std::stoi(f[i++]);
  for (int p = 0; p < pointerCount && i + 3 < f.size(); ++p) {
    WnPointer ptr;
    ptr.symbol = f[i];
    ptr.target = static_cast<std::uint32_t>(std::stoul(f[i + 1]));
    // Satellite targets ('s') live in data.adj, so they are keyed under 'a' like every synset from
    // that file.
    ptr.pos = f[i + 2][0] == 's' ? 'a' : f[i + 2][0];
    // The high byte numbers the source word and the low byte the target word within their synsets.
    int st = std::stoi(f[i + 3], nullptr, 16);
    ptr.sourceWord = st >> 8;
    ptr.targetWord = st & 0xFF;
    s.pointers.push_back(ptr);
    i += 4;
  }
  if (bar != std::string::npos) {
    std::string_view gloss = trim(std::string_view(line).substr(bar + 3));
    // "definition; \"example\"; \"example\""
    std::size_t quote = gloss.find('"');
    // The definition ends at the first quote, with trailing semicolons and blanks trimmed: `a
    // lamp; "the lamp was lit"` gives "a lamp" and one example; an unmatched quote ends the
    // examples.
    std::string_view def = quote == std::string_view::npos ? gloss : gloss.substr(0, quote);
    s.definition = std::string(trim(def));
    while (!s.definition.empty() && s.definition.back() == ';') s.definition.pop_back();
    s.definition = std::string(trim(s.definition));
    while (quote != std::string_view::npos) {
      std::size_t end = gloss.find('"', quote + 1);
      if (end == std::string_view::npos) break;
      s.examples.emplace_back(gloss.substr(quote + 1, end - quote - 1));
      quote = gloss.find('"', end + 1);
    }
  }
  return true;
}

}  // namespace

std::size_t sharedWords(std::string_view definition, const WnSynset& synset) {
  // Words match by their first five letters: "quickly moving" against a synset defined as "moving
  // fast" shares 1 (movin), and each repeat in `definition` counts again.
  auto stem = [](const std::string& word) { return word.substr(0, 5); };
  std::set<std::string> known;
  for (const std::string& w : contentWords(synset.definition)) known.insert(stem(w));
  // Synset words such as ice_cream split at the underscore into ice and cream.
  for (const std::string& w : synset.words) {
    for (const std::string& part : contentWords(w)) known.insert(stem(part));
  }
  std::size_t shared = 0;
  for (const std::string& w : contentWords(definition)) shared += known.count(stem(w));
  return shared;
}

Result<WordNet> WordNet::load(const std::string& dir) {
  WordNet wn;
  for (int p = 0; p < 4; ++p) {
    char pos = POS_LETTERS[p];
    std::string dataPath = dir + "/data." + std::string(FILE_NAMES[p]);
    std::ifstream data(dataPath);
    if (!data) return Error{"cannot open " + dataPath};
    std::string line;
    while (std::getline(data, line)) {
      std::uint32_t offset = 0;
      WnSynset s;
      if (parseSynset(line, pos, offset, s)) wn.synsets_[pos].emplace(offset, std::move(s));
    }
    std::string indexPath = dir + "/index." + std::string(FILE_NAMES[p]);
    std::ifstream index(indexPath);
    if (!index) return Error{"cannot open " + indexPath};
    while (std::getline(index, line)) {
      if (line.empty() || line[0] == ' ') continue;
      std::vector<std::string> f = fields(line);
      // A short index line fails the whole load instead of being skipped.
      if (f.size() < 6) return Error{indexPath + ": short line: " + line};
      int senseCount = std::stoi(f[2]);
      int pointerTypes = std::stoi(f[3]);
      // Index fields are lemma, pos, synset count, pointer count, that many pointer symbols, sense
      // count and tagged-sense count, then the offsets; with two pointer symbols the first offset
      // is field 8.
      std::size_t first = 4 + static_cast<std::size_t>(pointerTypes) + 2;
      std::vector<std::uint32_t> offsets;
      for (int k = 0; k < senseCount && first + static_cast<std::size_t>(k) < f.size(); ++k) {
        offsets.push_back(static_cast<std::uint32_t>(std::stoul(f[first + static_cast<std::size_t>(k)])));
      }
      // Gathers lemmas of every part of speech for the one-argument isLemma.
      wn.allLemmas_.insert(f[0]);
      wn.index_[pos][f[0]] = std::move(offsets);
    }
    std::string excPath = dir + "/" + std::string(FILE_NAMES[p]) + ".exc";
    // An exception file that cannot be opened simply adds nothing; each line maps an inflected
    // form to one or more bases.
    std::ifstream exc(excPath);
    while (std::getline(exc, line)) {
      std::vector<std::string> f = fields(line);
      for (std::size_t k = 1; k < f.size(); ++k) wn.exceptions_[pos][f[0]].push_back(f[k]);
    }
  }
  std::string countPath = dir + "/cntlist.rev";
  std::ifstream counts(countPath);
  if (!counts) return Error{"cannot open " + countPath};
  std::string line;
  while (std::getline(counts, line)) {
    std::vector<std::string> f = fields(line);
    // Each line is sense key, sense number and tag count; other shapes are ignored and a repeated
    // key keeps its last count.
    if (f.size() == 3) wn.senseCounts_[f[0]] = std::stoi(f[2]);
  }
  return wn;
}

std::string WordNet::senseKey(std::string_view lemma, const WnSynset& s, int lexId) const {
  char buffer[64];
  int type = s.satellite ? 5 : s.pos == 'n' ? 1 : s.pos == 'v' ? 2 : s.pos == 'a' ? 3 : 4;
  std::snprintf(buffer, sizeof buffer, "%%%d:%02d:%02d:", type, s.lexFile, lexId);
  std::string key = lowerAscii(lemma) + buffer;
  if (s.satellite) {
    // A satellite's key ends with its head adjective, found through the first & pointer; without
    // that head the key matches no count.
    for (const WnPointer& p : s.pointers) {
      if (p.symbol != "&") continue;
      if (const WnSynset* head = synset('a', p.target); head != nullptr && !head->words.empty()) {
        std::snprintf(buffer, sizeof buffer, ":%02d", head->lexIds[0]);
        key += lowerAscii(head->words[0]) + buffer;
      }
      break;
    }
  } else {
    // A noun synset with lexFile 5 and lex id 0 gives dog%1:05:00:: for dog.
    key += ":";
  }
  return key;
}

std::vector<WnSense> WordNet::senses(std::string_view lemma, char pos) const {
  std::vector<WnSense> out;
  auto idx = index_.find(pos);
  if (idx == index_.end()) return out;
  auto it = idx->second.find(lemma);
  if (it == idx->second.end()) return out;
  // Senses follow the index's order; a sense with no matching word or no cntlist.rev entry keeps
  // count 0.
  for (std::uint32_t offset : it->second) {
    const WnSynset* s = synset(pos, offset);
    if (s == nullptr) continue;
    int count = 0;
    for (std::size_t w = 0; w < s->words.size(); ++w) {
      if (lowerAscii(s->words[w]) != lemma) continue;
      auto c = senseCounts_.find(senseKey(lemma, *s, s->lexIds[w]));
      if (c != senseCounts_.end()) count = c->second;
      break;
    }
    out.push_back({s, count});
  }
  return out;
}

int WordNet::totalCount(std::string_view lemma) const {
  int total = 0;
  for (char pos : POS_LETTERS) {
    for (const WnSense& s : senses(lemma, pos)) total += s.count;
  }
  return total;
}

bool WordNet::isLemma(std::string_view lemma, char pos) const {
  auto idx = index_.find(pos);
  return idx != index_.end() && idx->second.find(lemma) != idx->second.end();
}

bool WordNet::isLemma(std::string_view lemma) const { return allLemmas_.count(std::string(lemma)) > 0; }

const WnSynset* WordNet::synset(char pos, std::uint32_t offset) const {
  auto p = synsets_.find(pos);
  if (p == synsets_.end()) return nullptr;
  auto it = p->second.find(offset);
  return it == p->second.end() ? nullptr : &it->second;
}

std::vector<std::string> WordNet::baseForms(std::string_view word, char pos) const {
  struct Rule {
    std::string_view suffix, ending;
  };
  static const std::map<char, std::vector<Rule>> RULES = {
      {'n', {{"s", ""}, {"ses", "s"}, {"xes", "x"}, {"zes", "z"}, {"ches", "ch"}, {"shes", "sh"},
             {"men", "man"}, {"ies", "y"}}},
      {'v', {{"s", ""}, {"ies", "y"}, {"es", "e"}, {"es", ""}, {"ed", "e"}, {"ed", ""}, {"ing", "e"},
             {"ing", ""}}},
      {'a', {{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}}},
      {'r', {}}};
  std::vector<std::string> out;
  auto add = [&](std::string base) {
    // A base counts only when it differs from the word, is a lemma of that part of speech and is
    // new, so exception bases come first.
    if (base != word && isLemma(base, pos) && std::find(out.begin(), out.end(), base) == out.end()) {
      out.push_back(std::move(base));
    }
  };
  if (auto e = exceptions_.find(pos); e != exceptions_.end()) {
    if (auto it = e->second.find(word); it != e->second.end()) {
      for (const std::string& base : it->second) add(base);
    }
  }
  // RULES.at throws std::out_of_range for any letter but n, v, a and r.
  for (const Rule& rule : RULES.at(pos)) {
    // At least two letters must remain before the suffix, so "is" yields nothing through the "s"
    // rule.
    if (endsWith(word, rule.suffix) && word.size() > rule.suffix.size() + 1) {
      std::string base(word.substr(0, word.size() - rule.suffix.size()));
      add(base + std::string(rule.ending));
      // Doubled final consonant: stopped -> stop, bigger -> big.
      if (rule.ending.empty() && base.size() > 2 && base.back() == base[base.size() - 2] &&
          (rule.suffix == "ed" || rule.suffix == "ing" || rule.suffix == "er" || rule.suffix == "est")) {
        add(base.substr(0, base.size() - 1));
      }
    }
  }
  return out;
}

bool WordNet::isException(std::string_view word) const {
  return std::any_of(exceptions_.begin(), exceptions_.end(), [&](const auto& byPos) { return byPos.second.count(word) > 0; });
}

}  // namespace tesmel::tool
