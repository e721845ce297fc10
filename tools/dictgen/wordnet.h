// Reader of the WordNet 3.0 database files (index.*, data.*, *.exc, cntlist.rev).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace tesmel::tool {

struct WnPointer {
  std::string symbol;  // "+" derivation, "\\" pertainym, "<" participle, "&" similar...
  char pos = 'n';      // n, v, a, r of the target
  std::uint32_t target = 0;
  int sourceWord = 0;  // 0: the whole synset
  int targetWord = 0;
};

struct WnSynset {
  char pos = 'n';    // n, v, a, r (satellites are 'a')
  bool satellite = false;
  int lexFile = 0;
  std::vector<std::string> words;  // as written, "_" for a blank, adjective markers removed
  std::vector<int> lexIds;
  std::vector<WnPointer> pointers;
  std::string definition;
  std::vector<std::string> examples;  // quoted example sentences of the gloss
};

struct WnSense {
  const WnSynset* synset = nullptr;
  int count = 0;  // sense-tagged occurrences of this word in this synset
};

// How many content words of an English definition the synset's definition or words share,
// compared by their first five letters (obligated meets obliged, morally meets moral).
std::size_t sharedWords(std::string_view definition, const WnSynset& synset);

class WordNet {
 public:
  static Result<WordNet> load(const std::string& dir);

  // The senses of a lemma (lower case, "_" for blanks) in WordNet's frequency order.
  std::vector<WnSense> senses(std::string_view lemma, char pos) const;
  int totalCount(std::string_view lemma) const;  // over every part of speech
  bool isLemma(std::string_view lemma, char pos) const;
  bool isLemma(std::string_view lemma) const;
  const WnSynset* synset(char pos, std::uint32_t offset) const;
  // Base forms WordNet's morphology gives for an inflected form (exceptions, then suffix rules),
  // only those that are lemmas of `pos`; the word itself is not included.
  std::vector<std::string> baseForms(std::string_view word, char pos) const;
  // An irregular inflection WordNet lists in its exception files (won, teeth, men).
  bool isException(std::string_view word) const;
  // Every lemma ("_" for blanks), ascending.
  const std::set<std::string>& lemmas() const { return allLemmas_; }

 private:
  std::map<char, std::map<std::uint32_t, WnSynset>> synsets_;
  std::map<char, std::map<std::string, std::vector<std::uint32_t>, std::less<>>> index_;
  std::map<char, std::map<std::string, std::vector<std::string>, std::less<>>> exceptions_;
  std::map<std::string, int, std::less<>> senseCounts_;  // by sense key
  std::set<std::string> allLemmas_;
  std::string senseKey(std::string_view lemma, const WnSynset& s, int lexId) const;
};

}  // namespace tesmel::tool
