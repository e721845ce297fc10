// The candidate headwords and their order of commonness.
#pragma once

#include <map>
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

// SCOWL words of the given grades (files "<dir>/{english,american}-words.<grade>"), kept when
// they are lemmas: lower-case letters (an inner hyphen allowed), not an inflected form of
// another candidate unless WordNet tags the form itself often, plus CALENDAR_WORDS and "I".
Result<std::vector<Candidate>> readCandidates(const std::string& scowlDir, const std::vector<int>& grades,
                                              const WordNet& wordnet);

// Adds corpus frequencies from the JSON array [{"word":..., "count":...}] (inflected forms
// counted for their lemma).
Status addFrequencies(std::vector<Candidate>& candidates, const std::string& frequencyJson,
                      const WordNet& wordnet);

// Most common first: by corpus frequency when any candidate has one, else by SCOWL grade
// and then WordNet tags; ties by id in code-unit order.
void rankCandidates(std::vector<Candidate>& candidates);

// True when `word` is an inflected form of a word in `pool` that WordNet does not tag often
// in its own right (cats, stopped, bigger; but building and interested stay).
bool isInflection(const std::string& word, const std::map<std::string, int, std::less<>>& pool,
                  const WordNet& wordnet);

}  // namespace tesmel::tool
