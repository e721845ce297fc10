/*
 * Parses single EDICT lines into a headword, a reading, numbered senses with their tags and a
 * common flag, then builds an index that finds entries by Japanese text and by English gloss.
 * Loading from a path that does not exist must fail with the path in the message.
 */
#include "tools/dictgen/edict.h"

#include <gtest/gtest.h>

namespace tesmel::tool {
namespace {

TEST(EdictLine, ReadsHeadwordReadingSensesTagsAndCommonMark) {
  // A leading parenthesised tag goes to the first sense, "(1)" and "(2)" start new senses, slashes
  // split the glosses, and the trailing "(P)" sets common rather than becoming a gloss.
  auto e = parseEdictLine("綺麗 [きれい] /(adj-na) (1) (uk) pretty/lovely/(2) clean/(P)/");
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->kanji, "綺麗");
  EXPECT_EQ(e->reading, "きれい");
  EXPECT_TRUE(e->common);
  ASSERT_EQ(e->senses.size(), 2u);
  // The line's leading "(adj-na)" and the sense's "(uk)" land together on sense 0, in the order
  // they appear.
  EXPECT_EQ(e->senses[0].tags, (std::vector<std::string>{"adj-na", "uk"}));
  EXPECT_EQ(e->senses[0].glosses, (std::vector<std::string>{"pretty", "lovely"}));
  EXPECT_EQ(e->senses[1].glosses, (std::vector<std::string>{"clean"}));
  // Usually written in kana: shown in kana.
  EXPECT_EQ(e->display(), "きれい");
}

TEST(EdictLine, KanaOnlyEntryNotesAndHeaderLine) {
  auto e = parseEdictLine("ライト /(n) (1) light/(2) right (baseball)/");
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->kanji.empty());
  EXPECT_EQ(e->display(), "ライト");
  EXPECT_FALSE(e->common);
  // A parenthesised note that is not a tag stays in the gloss.
  auto note = parseEdictLine("医者 [いしゃ] /(n) (medical) doctor/physician/(P)/");
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->senses[0].glosses[0], "(medical) doctor");
  EXPECT_EQ(glossKey(note->senses[0].glosses[0]), "doctor");
  // A header line and a line with no slash-delimited glosses both give no entry, so a loader can
  // skip them without failing.
  EXPECT_FALSE(parseEdictLine("　？？？ /EDICT, EDICT_SUB(P)/Copyright Electronic Dictionary Research/").has_value());
  EXPECT_FALSE(parseEdictLine("no gloss here").has_value());
}

TEST(Edict, LooksUpByJapaneseAndByGlossIncludingVerbs) {
  std::vector<EdictEntry> entries;
  entries.push_back(*parseEdictLine("走る [はしる] /(v5r-i,vi) (1) to run/to travel/(P)/"));
  entries.push_back(*parseEdictLine("時計 [とけい] /(n) watch/clock/(P)/"));
  Edict edict = Edict::fromEntries(std::move(entries));
  // The kana reading and the kanji spelling each find the same single entry.
  ASSERT_EQ(edict.lookup("はしる").size(), 1u);
  ASSERT_EQ(edict.lookup("時計").size(), 1u);
  EXPECT_TRUE(edict.lookup("犬").empty());
  // "Run" matches the gloss "to run", so the match ignores case and the leading "to" of a verb.
  // Entry 0 is 走る, the first one pushed, and gloss 0 is its first gloss.
  const auto& hits = edict.glossHits("Run");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].entry, 0u);
  EXPECT_EQ(hits[0].gloss, 0u);
  EXPECT_EQ(edict.glossHits("clock")[0].gloss, 1u);
}

TEST(EdictLoad, MissingFileIsNamed) {
  // The error message must contain the path, so a failed build names which source is missing.
  Result<Edict> r = Edict::load("/nonexistent/edict");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("/nonexistent/edict"), std::string::npos);
}

}  // namespace
}  // namespace tesmel::tool
