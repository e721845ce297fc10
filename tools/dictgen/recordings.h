// The L/R minimal-pair recordings and their index, made with espeak-ng and LAME.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/result.h"

namespace tesmel::tool {

struct MinimalPair {
  std::string l, lIpa, r, rIpa;
};

// The fifteen pairs, L word first.
extern const std::vector<MinimalPair> LR_PAIRS;

struct RecordingTools {
  std::string espeak = "espeak-ng";
  std::string lame = "lame";
};

// Writes pron_<word>.mp3 (MP3, 24 kHz, 48 kbit/s, mono) for every word of LR_PAIRS and
// pronunciation.json into `dir`. `inDictionary` tells which words get their id. The tools
// are run directly, never through a shell.
Status writeRecordings(const std::string& dir, const RecordingTools& tools, const std::string& generatedDay,
                       const std::function<bool(const std::string&)>& inDictionary);

// The index alone (for tests): `voice` names the real voice and generator.
std::string pronunciationIndex(const std::string& voice, const std::string& generatedDay,
                               const std::function<bool(const std::string&)>& inDictionary);

}  // namespace tesmel::tool
