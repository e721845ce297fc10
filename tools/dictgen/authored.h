// The authored core-image layer: data/authored/lvNN.jsonl (one entry a line, written for this
// project) and lvNN.review.jsonl (one verdict a line, by a reviewer other than the author).
// Reading checks every entry against the format; the first entry that breaks a rule stops
// the build with its file, line, id and the rule.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "tools/dictgen/relations_builder.h"

namespace tesmel::tool {

struct AuthoredEntry {
  std::string file;  // as given to the reader, for messages
  int line = 0;
  std::string id;
  std::string gloss;
  std::string core;
  std::vector<std::string> etymology, rivals, derived, usage;  // bullets without "- "
  std::string exampleEnglish, exampleJapanese;
  std::optional<Nuance> nuance;  // `rivals` is left to the merge, which knows the dictionary
  std::optional<SenseSet> senses;
};

struct AuthoredVerdict {
  bool pass = false;
  std::string file;
  int line = 0;
};

struct AuthoredLevel {
  int level = 0;  // NN of lvNN.jsonl
  std::string file;
  std::vector<AuthoredEntry> entries;            // in file order
  std::map<std::string, AuthoredVerdict> verdicts;  // by id; a later line replaces an earlier one
};

// One audit of the layer (audit-*.jsonl beside it): a fresh reviewer's verdicts on passing
// entries drawn at random, in the review files' form.
struct AuthoredAudit {
  std::string file;  // the file's name
  int passing = 0;
  int total = 0;
};

// Whether an English word (lower case) is the headword (lower case) or one of its inflected
// forms; the builder answers from WordNet's morphology.
using InflectionOf = std::function<bool(std::string_view token, std::string_view headword)>;

// Whether `sentence` holds `id` or an inflected form of it: as a word (regular -s, -ed,
// -ing, -er, -est forms, contractions, or what `inflectionOf` accepts), or, for ids with
// blanks, hyphens or other signs, as a phrase. Case is ignored.
bool containsHeadword(std::string_view sentence, std::string_view id, const InflectionOf& inflectionOf);

// The problem with one line of lvNN.jsonl, or none; `entry` receives what was read.
std::optional<std::string> checkAuthoredLine(std::string_view line, const InflectionOf& inflectionOf,
                                             AuthoredEntry& entry);

// Every lvNN.jsonl of `dir` with its lvNN.review.jsonl, by level. A missing folder is an
// empty layer.
Result<std::vector<AuthoredLevel>> readAuthoredLayer(const std::string& dir, const InflectionOf& inflectionOf);

// Every audit-*.jsonl of `dir`, by name; a bad line stops the build with its file and line.
Result<std::vector<AuthoredAudit>> readAuthoredAudits(const std::string& dir);

}  // namespace tesmel::tool
