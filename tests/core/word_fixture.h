// A small dictionary for scheduling tests: the opening words, ids differing only by case,
// TOEIC bands on several levels in interleaved file order, and 60 plain Lv.04 entries
// ("f00".."f59") for backlog cases.
#pragma once

#include <string>
#include <string_view>

namespace tesmel::testing {

struct FixtureEntry {
  std::string_view id;
  int level;
  std::string_view band;  // empty: untagged
};

inline constexpr FixtureEntry FIXTURE_ENTRIES[] = {
    {"abandon", 3, ""}, {"May", 1, "core"},    {"accept", 3, "core"}, {"decide", 3, ""},
    {"may", 1, ""},     {"draw", 3, "core"},   {"bargain", 5, "plus"}, {"cabin", 5, ""},
    {"ledger", 7, ""},  {"audit", 2, "core"},  {"zeal", 3, "plus"},   {"dawn", 5, "core"},
};

inline std::string fixtureEntryJson(std::string_view id, int level, std::string_view band) {
  std::string json = "{\"id\":\"" + std::string(id) + "\",\"word\":\"" + std::string(id) +
                     "\",\"level\":" + std::to_string(level) +
                     ",\"ipa\":\"\",\"kana\":\"\",\"gloss\":\"【名】テスト\",\"sections\":[{\"h\":\"コア1行\",\"body\":\"x\"},"
                     "{\"h\":\"辞書全義\",\"body\":\"y\"}],\"example\":\"\"";
  if (!band.empty()) json += ",\"toeic\":{\"band\":\"" + std::string(band) + "\",\"theme\":\"general\"}";
  return json + "}";
}

inline std::string fixtureDictionaryJson() {
  std::string json = "[";
  for (const FixtureEntry& entry : FIXTURE_ENTRIES) json += fixtureEntryJson(entry.id, entry.level, entry.band) + ",";
  for (int i = 0; i < 60; ++i) {
    const std::string id = (i < 10 ? "f0" : "f") + std::to_string(i);
    json += fixtureEntryJson(id, 4, "") + (i < 59 ? "," : "");
  }
  return json + "]";
}

// "f00".."f59".
inline std::string fillerId(int i) { return (i < 10 ? "f0" : "f") + std::to_string(i); }

}  // namespace tesmel::testing
