// One dictionary entry built from the sources: gloss, IPA, kana and the core-line sections.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/dictgen/edict.h"
#include "tools/dictgen/freedict.h"
#include "tools/dictgen/pronunciation.h"
#include "tools/dictgen/wordnet.h"

namespace tesmel::tool {

// One meaning of a part of speech, already cleaned and in Japanese.
struct Sense {
  std::vector<std::string> japanese;
  std::string definition;  // English definition from the source, may be empty
  double score = 0;        // importance; higher first
  bool copyLead = false;   // led by a katakana copy of the headword that should not lead
};

// All senses of one part of speech.
struct Part {
  std::string marker;  // the atom inside 【】: 名, 動, 形, 副, 前, ...
  char wordnetPos = 0; // n, v, a, r, or 0 when WordNet has no such part
  double weight = 0;   // importance of the part; higher first
  std::vector<Sense> senses;
};

struct EntrySection {
  std::string heading;
  std::string body;
};

struct BuiltEntry {
  std::string id;
  std::string ipa;
  bool ipaFromEspeak = false;
  std::string kana;
  std::string gloss;
  std::vector<EntrySection> sections;
  std::string example;      // "English\nJapanese", or empty
  std::vector<Part> parts;  // as shown, most important first
  int chunks = 0;
  bool authored = false;    // written and reviewed by hand (the core-image layer)
};

// Expressions of two to four words, by each word they contain, with their Japanese.
using ChunkIndex = std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>>;

struct Sources {
  const FreeDict& freeDict;
  const Edict& edict;
  const WordNet& wordnet;
  const CmuLexicon& cmu;
  const std::map<std::string, std::string, std::less<>>& handGlosses;  // id -> gloss
  // American spelling -> British (neighbor -> neighbour), for words FreeDict has only in the latter
  const std::map<std::string, std::string, std::less<>>* spellingVariants = nullptr;
};

ChunkIndex buildChunkIndex(const Sources& sources);

// The chunks all of whose other words are in `words` or inflect one of them (united nations),
// a learner's first words: no "semelfactive aspect".
ChunkIndex chunksWithin(const ChunkIndex& index, const std::set<std::string, std::less<>>& words, const WordNet& wordnet);

// The entry for `id`, or nothing when no source gives it a Japanese meaning.
std::optional<BuiltEntry> buildEntry(const std::string& id, const Sources& sources, const ChunkIndex& chunks);

// An -ly adverb glossed from its adjective's entry (静かな -> 静かに, 早い -> 早く).
std::optional<BuiltEntry> deriveAdverb(const std::string& id, const BuiltEntry& adjective, const Sources& sources);

// A katakana spelling of the English word itself (ベター for better, フェデラルな for federal).
bool isKatakanaCopy(const std::string& japanese, const std::string& id);

// The katakana reading: EDICT's loanword whose first sense is exactly the word and whose
// consonants follow the spelling's; empty when there is none.
std::string kanaFor(const std::string& id, const Edict& edict);

// The gloss line: parts as 【marker】meaning、meaning joined by ／, at most `maxLength` code points.
std::string formatGloss(const std::vector<Part>& parts, std::size_t maxLength = 62);

// Parses a gloss written by hand ("【名】台、机／【動】据える") into parts.
std::vector<Part> partsFromGloss(const std::string& gloss);

}  // namespace tesmel::tool
