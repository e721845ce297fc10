// The open dictionary builder: reads the sources and writes words.json, relations.json,
// pron/ and the report, byte for byte the same from the same inputs.
#pragma once

#include <string>

#include "engine/core/result.h"

namespace tesmel::tool {

constexpr int WORDS_PER_LEVEL = 1000;
// The seed of the blind review's sample of glosses.
constexpr int REVIEW_SEED = 20261218;

// data/review/gloss-sample-<seed>.md
inline std::string reviewSamplePath(int seed) { return "data/review/gloss-sample-" + std::to_string(seed) + ".md"; }

struct DictgenOptions {
  std::string freeDictIndex = "/usr/share/dictd/freedict-eng-jpn.index";
  std::string freeDictData = "/usr/share/dictd/freedict-eng-jpn.dict.dz";
  std::string edict = "/usr/share/edict/edict";
  std::string wordnetDir = "/usr/share/wordnet";
  std::string scowlDir = "/usr/share/dict/scowl";
  std::string cmu = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
  std::string frequencies;  // JSON array of {word, count}; empty: rank without a corpus
  std::string handGlosses;  // TSV: id, tab, gloss
  std::string excludedWords;  // TSV: id, tab, why it is no headword
  std::string authoredDir;  // lvNN.jsonl and lvNN.review.jsonl; empty or missing: none
  std::string sourcesNote;  // lines naming the sources and versions, for the report
  std::string outDir;       // receives words.json, relations.json, REPORT.md and pron/
  bool recordings = true;
  bool espeakIpa = true;  // off: FreeDict's and festlex's IPA only
  std::string reviewSampleOut;  // when set, the blind review's sample is written there
  std::string generatedDay = "2026-12-16";
  int levels = 12;
};

Status runDictgen(const DictgenOptions& options);

}  // namespace tesmel::tool
