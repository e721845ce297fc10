// data/REPORT.md: what the builder produced, measured on its own output.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tesmel::tool {

constexpr int LEVELS = 12;

struct LevelFigures {
  int entries = 0, ipa = 0, kana = 0, senses = 0, chunks = 0, kin = 0, nuance = 0, sense = 0;
  int handWritten = 0, derived = 0, edictOnly = 0;
};

struct ReportFigures {
  std::array<LevelFigures, LEVELS> levels{};
  std::array<int, 5> markers{};        // glosses with 1..4 markers (index 0 unused)
  std::array<int, 7> sectionCounts{};  // entries with 2..6 sections
  std::size_t wordsBytes = 0, relationsBytes = 0;
  int kinReferences = 0;
  int glossesWithEnglish = 0;
  std::size_t shortestGloss = 0, longestGloss = 0;  // UTF-16 code units
  bool corpusRanking = false;
  std::vector<std::string> sources;  // one line per source with its version
  std::vector<std::pair<std::string, std::string>> removed;  // headwords left out, with the reason
  std::vector<std::pair<std::string, std::string>> commonest;  // the 100 commonest words, first meaning
  int katakanaLeads = 0;      // glosses whose first meaning is katakana
  int copyLeads = 0;          // ... a katakana copy of the headword
  int ipaEspeak = 0, ipaFallback = 0, ipaNone = 0;
  int adjectiveNa = 0, adjectiveNo = 0, adjectiveState = 0, adjectivePlain = 0;  // meanings in 【形】 parts
  int echoCores = 0;          // cards whose only section repeats the gloss's first meaning
  int reviewSeed = 0;         // the blind review's sample
  std::string reviewSample;   // its path in the repository
};

std::string reportMarkdown(const ReportFigures& figures);

// Where the verdicts on a review sample go: gloss-sample-N.md -> gloss-verdicts-N.md.
std::string reviewVerdicts(const std::string& samplePath);

}  // namespace tesmel::tool
