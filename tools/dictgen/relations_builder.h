// The relations file: word kin, nuance questions among near-synonyms and sense questions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/dictgen/entry_builder.h"
#include "tools/dictgen/wordnet.h"

namespace tesmel::tool {

constexpr std::size_t MAX_KIN = 12;
constexpr std::size_t MAIN_SENSES = 2;

struct DictWord {
  const BuiltEntry* entry = nullptr;
  int level = 0;
};

// Dictionary words by id.
using DictIndex = std::map<std::string, DictWord, std::less<>>;

struct Nuance {
  std::string prompt;
  std::vector<std::string> options;
  std::vector<int> rivals;           // positions of wrong options that are dictionary ids
  int answer = 0;                    // position of the word in `options`
};

struct SenseQuestion {
  int sense = 0;  // position of the heading the sentence uses
  std::string english;
  std::string japanese;
};

// A word's sense headings and its sentences, each using one of them.
struct SenseSet {
  std::vector<std::string> headings;
  std::vector<SenseQuestion> questions;
};

struct Relation {
  std::optional<Nuance> nuance;
  std::optional<SenseSet> senses;
  std::vector<std::string> kin;  // by level, then id in code-unit order
};

// Kin of every dictionary word: WordNet's derivational, pertainym and participle links (both
// ways) between main senses (one of the first MAIN_SENSES senses of either word's most
// tagged part of speech: not let and letter, one who lets), and regular families (-ly,
// -ness, un-), limited to dictionary words, at most MAX_KIN.
std::map<std::string, std::vector<std::string>, std::less<>> buildKin(const DictIndex& dict, const WordNet& wordnet);

// A nuance question for `id`, when a sense it shares with other dictionary words has a
// meaning that only `id` carries among them: no rival's sense carries it, shares a kanji
// with it, or is what EDICT gives for the meaning. The prompt explains what sets the word
// apart.
std::optional<Nuance> buildNuance(const std::string& id, const DictIndex& dict, const WordNet& wordnet,
                                  const Edict& edict);

// The file in its one-entry-a-line layout, entries in `order` (the dictionary's order).
std::string writeRelations(const std::vector<std::string>& order, const std::map<std::string, Relation, std::less<>>& relations);

}  // namespace tesmel::tool
