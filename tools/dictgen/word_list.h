// The candidate headwords and their order of commonness.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "tools/dictgen/wordnet.h"

namespace tesmel::tool {

// Months and weekdays: the only capitalised headwords besides "I".
extern const std::vector<std::string> CALENDAR_WORDS;

struct Candidate {
  std::string id;
  int grade = 0;          // SCOWL size grade (10, 20, 35, 40); 0 for calendar words
  double frequency = 0;   // lemma frequency from the spoken corpus, with its inflections
  int senseTags = 0;      // WordNet sense-tagged occurrences over every part of speech
};

// Spoken-corpus counts by the word as the corpus spells it (its commonest capitalisation).
using CorpusCounts = std::map<std::string, double, std::less<>>;

// The JSON array [{"word":..., "count":...}].
Result<CorpusCounts> readCorpus(const std::string& frequencyJson);

// SCOWL words of the given grades (files "<dir>/{english,american}-words.<grade>"), kept when
// they are lemmas: lower-case letters (an inner hyphen allowed), not an inflected form of
// another candidate unless WordNet tags the form itself often or lists it as a word of its
// own that the corpus uses far more than its base (physics, scissors, bored), plus
// CALENDAR_WORDS and "I".
Result<std::vector<Candidate>> readCandidates(const std::string& scowlDir, const std::vector<int>& grades,
                                              const WordNet& wordnet, const CorpusCounts& corpus = {});

// British spellings of American words, from SCOWL's lists (neighbor -> neighbour, center ->
// centre, organize -> organise): a British form in the British lists and not the American.
std::map<std::string, std::string, std::less<>> readSpellingVariants(const std::string& scowlDir,
                                                                     const std::vector<int>& grades);

// Capitalised words of SCOWL's proper-name lists up to grade 50 (Bob, Nick), and of its
// capitalised-word lists those WordNet hardly knows in lower case (Smith, Miller).
std::set<std::string> readNames(const std::string& scowlDir, const WordNet& wordnet);

// Adds corpus frequencies (inflected forms counted for their lemma). A count the corpus
// spells capitalised and SCOWL lists as a name (Nick, Bob, Smith) is mostly the name, so
// only NAME_SHARE of it goes to the lower-case word.
void addFrequencies(std::vector<Candidate>& candidates, const CorpusCounts& corpus, const WordNet& wordnet,
                    const std::set<std::string>& names = {});
constexpr double NAME_SHARE = 0.02;

// Most common first: by corpus frequency when any candidate has one, else by SCOWL grade
// and then WordNet tags; ties by id in code-unit order.
void rankCandidates(std::vector<Candidate>& candidates);

// True when `word` is an inflected form of a word in `pool` that WordNet does not tag often
// in its own right (cats, stopped, bigger; but building and interested stay).
bool isInflection(const std::string& word, const std::map<std::string, int, std::less<>>& pool,
                  const WordNet& wordnet, const CorpusCounts& corpus = {});

// Why a candidate is no headword, or empty: a slur or derogatory term (listed in
// `excluded` with its reason, or every WordNet sense marked as one), or a two-letter
// string without a hand-written gloss (cs, id, ha are symbols, abbreviations and sounds).
std::string exclusionReason(const std::string& id, const WordNet& wordnet,
                            const std::map<std::string, std::string, std::less<>>& excluded,
                            const std::map<std::string, std::string, std::less<>>& handGlosses);

}  // namespace tesmel::tool
