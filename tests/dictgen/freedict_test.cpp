/*
 * Tests FreeDict parsing and loading. parseFreeDictEntry reads one entry's text: a header line
 * with the headword, `//`-delimited IPA and an angle-bracket tag, then numbered or unnumbered
 * senses, each a comma-separated Japanese line with an optional English definition line.
 * loadFreeDict must report failure with the missing file's path.
 */
#include "tools/dictgen/freedict.h"

#include <gtest/gtest.h>

namespace tesmel::tool {
namespace {

TEST(FreeDictEntry, ReadsHeadwordIpaTagAndNumberedSenses) {
  FreeDictEntry e = parseFreeDictEntry(
      "watch //wɑt͡ʃ// //wɒt͡ʃ// /[wɔt͡ʃ]/ <n>\n1. 警戒\nparticular time period\n"
      "2. 時計, 腕時計, ウオッチ\nportable or wearable timepiece\n");
  EXPECT_EQ(e.headword, "watch");
  EXPECT_EQ(e.pos, "n");
  // The narrow transcription in square brackets is left out.
  EXPECT_EQ(e.ipa, (std::vector<std::string>{"wɑt͡ʃ", "wɒt͡ʃ"}));
  // Senses are zero-based, so index 1 is the sense numbered 2.
  ASSERT_EQ(e.senses.size(), 2u);
  EXPECT_EQ(e.senses[1].japanese, (std::vector<std::string>{"時計", "腕時計", "ウオッチ"}));
  EXPECT_EQ(e.senses[1].definition, "portable or wearable timepiece");
}

TEST(FreeDictEntry, MergedLayoutKeepsTranslationsWithoutTheNextNumber) {
  // FreeDict's merged layout puts the next sense's number after the translations and
  // leaves the following senses without any.
  FreeDictEntry e = parseFreeDictEntry(
      "light //laɪt// <adj>\n1. 明るい, 光\nhaving light\n2. 軽い 2.\nof low weight\n 3.\nlow in fat\n");
  // Two senses, not three: the bare " 3." line starts no sense of its own.
  ASSERT_EQ(e.senses.size(), 2u);
  // The trailing "2." is dropped rather than kept as another translation.
  EXPECT_EQ(e.senses[1].japanese, (std::vector<std::string>{"軽い"}));
  EXPECT_EQ(e.senses[1].definition, "of low weight");
}

TEST(FreeDictEntry, UnnumberedEntryAndSenseWithoutDefinition) {
  FreeDictEntry single = parseFreeDictEntry("gon /ɡˈɒn/ <suffix>\n形\nplane figure\n");
  ASSERT_EQ(single.senses.size(), 1u);
  EXPECT_EQ(single.senses[0].japanese, (std::vector<std::string>{"形"}));
  EXPECT_EQ(single.senses[0].definition, "plane figure");

  FreeDictEntry run = parseFreeDictEntry("run //ɹʌn// <n>\n1. 区間, 時間\n2. 走る\nact of running\n");
  ASSERT_EQ(run.senses.size(), 2u);
  // A sense followed directly by the next number gets an empty definition.
  EXPECT_EQ(run.senses[0].definition, "");
  EXPECT_EQ(run.senses[1].definition, "act of running");
}

TEST(FreeDictLoad, MissingFilesAreNamed) {
  Result<FreeDict> r = loadFreeDict("/nonexistent/x.index", "/nonexistent/x.dict.dz");
  ASSERT_FALSE(r.ok());
  // Only the .dict.dz path is checked.
  EXPECT_NE(r.error().find("/nonexistent/x.dict.dz"), std::string::npos);
}

}  // namespace
}  // namespace tesmel::tool
