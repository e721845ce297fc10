// The authored layer merged over the generated entries: a word whose entry a reviewer passed
// becomes a core-image entry, and its nuance and sense questions replace the generated ones.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "tools/dictgen/authored.h"
#include "tools/dictgen/entry_builder.h"
#include "tools/dictgen/relations_builder.h"
#include "tools/dictgen/wordnet.h"

namespace tesmel::tool {

struct AuthoredLevelFigures {
  int level = 0;
  int entries = 0, reviewed = 0, passing = 0, failed = 0, awaiting = 0;
  // Of the passing entries the dictionary holds, which were merged:
  int merged = 0, example = 0, nuance = 0, senses = 0, senseQuestions = 0;
};

struct AuthoredFigures {
  std::vector<AuthoredLevelFigures> levels;
  // "lv01.jsonl:12 word": entries whose id the dictionary no longer holds.
  std::vector<std::string> missing;
  // "lv01.jsonl:12 word: rival": nuance options that are not dictionary words.
  std::vector<std::string> unknownOptions;
  // "lv01.review.jsonl:3 word": verdicts for ids the layer does not hold.
  std::vector<std::string> staleVerdicts;
  std::vector<AuthoredAudit> audits;
};

// WordNet's morphology as the headword check's judge of inflected forms (went for go).
InflectionOf inflectionsFrom(const WordNet& wordnet);

// The sections of a core-image entry in display order, bullets marked "- ".
std::vector<EntrySection> coreImageSections(const AuthoredEntry& entry);

// Merges every passing entry into `built` (gloss, sections, example) and `relations` (its
// nuance object, with `h` the wrong options that are dictionary ids, and its sense object,
// in place of the generated ones); counts the rest.
AuthoredFigures mergeAuthoredLayer(const std::vector<AuthoredLevel>& layer, std::vector<BuiltEntry>& built,
                                   std::map<std::string, Relation, std::less<>>& relations);

// Reads the layer in `dir` (headwords inflected by WordNet's morphology), merges it, and warns
// on standard error about what the report lists as not merged.
Result<AuthoredFigures> applyAuthoredLayer(const std::string& dir, const WordNet& wordnet,
                                           std::vector<BuiltEntry>& built,
                                           std::map<std::string, Relation, std::less<>>& relations);

// The report's section on the authored layer.
std::string authoredReportMarkdown(const AuthoredFigures& figures);

}  // namespace tesmel::tool
