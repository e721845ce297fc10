// Reader of EDICT (JMdict in the one-line EUC-JP form), used backwards: from an English
// gloss to the Japanese entries that carry it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace tesmel::tool {

struct EdictSense {
  std::vector<std::string> tags;     // part of speech and notes: n, vs, v5r, adj-i, uk, abbr...
  std::vector<std::string> glosses;  // English glosses without their leading tags
};

struct EdictEntry {
  std::string kanji;    // empty for a kana-only entry
  std::string reading;
  bool common = false;  // marked (P)
  std::vector<EdictSense> senses;

  // The form to show: the reading for kana-only and usually-kana entries.
  const std::string& display() const;
  bool hasTag(std::string_view tag) const;  // in any sense
};

// One line ("漢字 [かな] /(n) gloss/(P)/") in UTF-8; nothing for a comment or a broken line.
std::optional<EdictEntry> parseEdictLine(std::string_view line);

struct GlossHit {
  std::size_t entry;
  std::size_t sense;
  std::size_t gloss;
};

class Edict {
 public:
  static Result<Edict> load(const std::string& eucJpPath);
  static Edict fromEntries(std::vector<EdictEntry> entries);

  const std::vector<EdictEntry>& entries() const { return entries_; }
  // Entries whose headword or reading is exactly `japanese`.
  std::vector<const EdictEntry*> lookup(std::string_view japanese) const;
  // Glosses equal to `english` (ASCII case folded), also as "to english".
  const std::vector<GlossHit>& glossHits(std::string_view english) const;

 private:
  std::vector<EdictEntry> entries_;
  std::map<std::string, std::vector<std::size_t>, std::less<>> byJapanese_;
  std::map<std::string, std::vector<GlossHit>, std::less<>> byGloss_;
};

// The gloss as an English headword: without "to " and notes in () at either end.
std::string glossHead(std::string_view gloss);
// glossHead lower-cased: the key of Edict::glossHits.
std::string glossKey(std::string_view gloss);

}  // namespace tesmel::tool
