// Reader of the FreeDict English-Japanese dictionary in dictd form (an .index file and a
// gzip/dictzip .dict.dz file).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace tesmel::tool {

struct FreeDictSense {
  std::vector<std::string> japanese;  // translations in source order
  std::string definition;             // the English definition line, may be empty
};

struct FreeDictEntry {
  std::string headword;               // as written on the entry's first line
  std::vector<std::string> ipa;       // variants without their slashes, in source order
  std::string pos;                    // the tag in angle brackets: n, v, adj, ...
  std::vector<FreeDictSense> senses;  // only senses with at least one translation
};

// Parses one entry's text (its first line holds headword, IPA and tag).
FreeDictEntry parseFreeDictEntry(std::string_view text);

// Every entry, grouped by headword exactly as written (case kept).
using FreeDict = std::map<std::string, std::vector<FreeDictEntry>, std::less<>>;

// Reads the dictionary from its index and data files.
Result<FreeDict> loadFreeDict(const std::string& indexPath, const std::string& dataPath);

}  // namespace tesmel::tool
