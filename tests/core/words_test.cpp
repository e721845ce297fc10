/*
 * Tests the dictionary store, mostly through one sample file that `sample()` loads once and shares
 * across every test. The tests check lookup by id, grouping by level and filtering of TOEIC-tagged
 * entries. Inline JSON covers escapes, repeated ids and error messages that give a byte offset,
 * line and column. The large-file group builds dictionaries of several megabytes. It expects the
 * entries, the decoded strings and the errors to match what a single pass over the text would
 * give, using `jsonSyntaxError` as the reference for syntax faults.
 */
#include "engine/core/words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/json_error.h"
#include "tests/support/paths.h"

namespace tesmel::core {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The function-local static is built by an immediately invoked lambda on the first call, so the
// sample file is read once and every test shares the same store. A failed load throws with the
// loader's message instead of handing back an empty store.
const WordStore& sample() {
  static const WordStore store = [] {
    auto loaded = WordStore::loadFile(test::sampleDictionary());
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(loaded).value();
  }();
  return store;
}

// Keeps the span's order, so `ElementsAre` checks both membership and order. Every pointer in the
// span must be non-null.
std::vector<std::string_view> idsOf(std::span<const Word* const> words) {
  std::vector<std::string_view> ids;
  for (const Word* w : words) ids.push_back(w->id);
  return ids;
}

TEST(WordStore, KeepsFileOrderAndEveryField) {
  const WordStore& store = sample();
  // 63 entries, and the first id in the file comes first in `all()`, so loading keeps file order.
  ASSERT_EQ(store.all().size(), 63u);
  EXPECT_EQ(store.all().front().id, "go");
  const Word* decide = store.word("decide");
  ASSERT_NE(decide, nullptr);
  EXPECT_EQ(decide->level, 3);
  EXPECT_EQ(decide->gloss, "【動】決める、決心する");
  ASSERT_EQ(decide->sections.size(), 3u);
  EXPECT_EQ(decide->sections[0].h, "コア1行");
  EXPECT_EQ(decide->sections[1].body, "1. **決める**：選ぶ\n2. **決着させる**：勝負をつける");
  const Word* improve = store.word("improve");
  ASSERT_NE(improve, nullptr);
  EXPECT_EQ(improve->example, "Her English improved a lot.\n彼女の英語はずいぶん上達した。");
  EXPECT_EQ(improve->toeic->band, TOEIC_CORE);
  EXPECT_EQ(improve->toeic->theme, "corporate");
  // `sense` stays empty when the file gives none, while `book` shows that a present sense is kept.
  EXPECT_FALSE(improve->toeic->sense.has_value());
  EXPECT_EQ(store.word("book")->toeic->sense, "予約する");
}

TEST(WordStore, LooksUpIdsVerbatimAndCaseSensitively) {
  const WordStore& store = sample();
  const Word* month = store.word("May");
  const Word* verb = store.word("may");
  ASSERT_NE(month, nullptr);
  ASSERT_NE(verb, nullptr);
  // Two different pointers: ids that differ only by case are separate entries, not one entry found
  // twice.
  EXPECT_NE(month, verb);
  EXPECT_EQ(month->gloss, "【名】5月");
  // Ids with spaces, brackets, hyphens, dots, apostrophes and single letters must be stored and
  // matched exactly as written.
  for (const char* id : {"drier [dryer]", "re-enter", "Mr.", "o'clock", "I", "OK"}) {
    ASSERT_NE(store.word(id), nullptr) << id;
    EXPECT_EQ(store.word(id)->id, id);
  }
  // No case folding ("MAY"), no prefix match against "drier [dryer]", and the empty id all give
  // nullptr rather than an error.
  EXPECT_EQ(store.word("MAY"), nullptr);
  EXPECT_EQ(store.word("drier"), nullptr);
  EXPECT_EQ(store.word(""), nullptr);
}

TEST(WordStore, LevelsAreNumericAndUnknownLevelsAreEmpty) {
  const WordStore& store = sample();
  // Levels come back in numeric order, so 10 follows 9; sorted as text, "10" would come before
  // "2".
  EXPECT_THAT(store.levels(), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
  // Levels outside the file give an empty list, not a failure.
  EXPECT_TRUE(store.words(0).empty());
  EXPECT_TRUE(store.words(13).empty());
  EXPECT_THAT(idsOf(store.words(7)), ElementsAre("comply", "abundant", "linger"));
}

TEST(WordStore, ToeicWordsFilterByBandAndLevelInLevelOrder) {
  const WordStore& store = sample();
  ASSERT_TRUE(store.hasToeicTags());
  // `toeicTagged()` must never step down in level from one element to the next.
  for (std::size_t i = 1; i < store.toeicTagged().size(); ++i) {
    EXPECT_LE(store.toeicTagged()[i - 1]->level, store.toeicTagged()[i]->level);
  }
  const std::vector<std::string_view> both = {TOEIC_CORE, TOEIC_PLUS};
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Selecting both bands and every level must return exactly the tagged set.
  EXPECT_EQ(store.toeicWords(both, all).size(), store.toeicTagged().size());
  EXPECT_EQ(store.toeicWords(both, all).front()->level, 1);
  // Within a level, file order: "I" comes before "book" in Lv.01.
  const std::vector<int> one = {1};
  EXPECT_THAT(idsOf(store.toeicWords(both, one)), ElementsAre("I", "book"));
  const std::vector<std::string_view> plus = {TOEIC_PLUS};
  const std::vector<int> upper = {9, 11};
  EXPECT_THAT(idsOf(store.toeicWords(plus, upper)), ElementsAre("amend", "sanguine"));
  // An empty band list or an empty level list selects nothing; it is not read as "no filter".
  EXPECT_TRUE(store.toeicWords({}, all).empty());
  EXPECT_TRUE(store.toeicWords(both, {}).empty());
}

TEST(WordStore, EmptyFieldsAndMissingCoreSectionLoad) {
  const WordStore& store = sample();
  EXPECT_EQ(store.word("sesquipedalian")->ipa, "");
  EXPECT_EQ(store.word("usually")->kana, "");
  EXPECT_EQ(store.word("pulchritude")->example, "");
  const Word* ahem = store.word("ahem");
  // `ahem` has no section heading containing コア and still loads, so the core section is optional.
  for (const Section& section : ahem->sections) EXPECT_EQ(section.h.find("コア"), std::string_view::npos);
}

TEST(WordStore, FileWithoutTagsHasNoToeicWords) {
  // A file with no `toeic` key anywhere: `hasToeicTags()` is false and the filter is empty even
  // though level 1 matches.
  auto store = WordStore::parse(R"([{"id":"a","word":"a","level":1,"ipa":"","kana":"","gloss":"【冠】ひとつの",)"
                                R"("sections":[{"h":"コア1行","body":"x"}],"example":""}])");
  ASSERT_TRUE(store) << store.error();
  EXPECT_FALSE(store->hasToeicTags());
  const std::vector<std::string_view> bands = {TOEIC_CORE, TOEIC_PLUS};
  const std::vector<int> levels = {1};
  EXPECT_TRUE(store->toeicWords(bands, levels).empty());
}

TEST(WordStore, UnescapesStringsAndKeepsTheLaterOfRepeatedIds) {
  auto store = WordStore::parse(
      R"([{"id":"x","word":"first","level":2,"ipa":"","kana":"","gloss":"g","sections":[],"example":""},)"
      R"({"id":"x","word":"say \"hi\"\n\u3042\ud83d\ude00","level":2,"ipa":"","kana":"","gloss":"g","sections":[],"example":""}])");
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->all().size(), 2u);
  EXPECT_EQ(store->word("x")->word, "say \"hi\"\nあ😀");
  EXPECT_EQ(store->words(2).size(), 2u);
}

TEST(WordStore, BadFilesSayWhatAndWhere) {
  // Offsets are zero-based bytes and columns are one-based. In `[{"id":"a",}]` the stray `}` sits
  // at byte 11, which is column 12.
  struct Case {
    const char* json;
    const char* message;
  } const cases[] = {
      {"[{\"id\":\"a\",}]", "the file is not JSON: expected a string key at byte 11 (line 1, column 12)"},
      {"[\n{\"id\":\"a\"\n",
       "the file is not JSON: unexpected end of text, expected ',' or '}' at byte 12 (line 3, column 1)"},
      {"{\"id\":\"a\"}", "the file is not a JSON array"},
      {"[{\"id\":\"a\",\"level\":\"3\"}]", "entry 0 (\"a\") has a mistyped \"level\""},
      {"[{\"id\":\"a\"},{\"id\":\"b\",\"sections\":[{\"h\":1}]}]", "entry 1 (\"b\") has a mistyped \"sections\""},
      {"[3]", "entry 0 is not an object"},
      {"[{\"id\":", "the file is not JSON: unexpected end of text, expected a value at byte 7"},
      {"[{\"id\":\"a\",\"level\":[1,}]", "the file is not JSON: unexpected character, expected a value at byte 22"},
  };
  for (const Case& c : cases) {
    auto store = WordStore::parse(c.json);
    // `HasSubstr` is used because the full message may carry more text, such as the "dictionary: "
    // prefix compared exactly further down.
    ASSERT_FALSE(store) << c.json;
    EXPECT_THAT(store.error(), HasSubstr(c.message)) << c.json;
  }
  auto missing = WordStore::loadFile("/nonexistent/words.json");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), HasSubstr("/nonexistent/words.json"));
}

TEST(DictionaryLoadError, NamesStatusAndUrl) {
  // Without a URL argument the message names "./words.json".
  EXPECT_EQ(dictionaryLoadError(404), "辞書を読めない: 404 ./words.json");
  EXPECT_EQ(dictionaryLoadError(500, "./other.json"), "辞書を読めない: 500 ./other.json");
}

}  // namespace
}  // namespace tesmel::core

namespace tesmel::core {
namespace {

// A compact dictionary of a few megabytes: large enough to be read in several stretches at
// once on a machine with more than one core. `extra` is written into every entry.
std::string largeDictionary(std::size_t entries, const std::string& extra = "") {
  // Levels cycle through 1 + i % 12, so 9000 entries give 750 per level. Each section body holds
  // JSON `\n` and `\"` escapes plus 300 'x' bytes, which makes the text large. `extra` goes just
  // before each entry's closing brace.
  std::string json = "[";
  for (std::size_t i = 0; i < entries; ++i) {
    const std::string n = std::to_string(i);
    json += R"({"id":"w)" + n + R"(","word":"w)" + n + R"(","level":)" + std::to_string(1 + i % 12) +
            R"(,"ipa":"","kana":"ダブリュー","gloss":"【名】語)" + n + R"(","sections":[{"h":"コア1行","body":"**w)" +
            n + R"(** は\n改行のある\"本文\" )" + std::string(300, 'x') +
            R"("},{"h":"辞書全義","body":"【名-1】語"}],"example":"")" + extra + "}";
    // The comma goes only between entries, since JSON allows no trailing comma.
    if (i + 1 < entries) json += ",";
  }
  return json + "]\n";
}

TEST(WordStoreLarge, ReadsEveryStretchInFileOrder) {
  const std::size_t count = 9000;
  // The second file holds the boundary bytes inside entries too, where a cut would split
  // an entry: those stretches fail their check and the file is read in one pass.
  for (const std::string& extra : {std::string(), std::string(R"(,"more":[{"a":1},{"id":"x"}])")}) {
    auto store = WordStore::parse(largeDictionary(count, extra));
    ASSERT_TRUE(store) << store.error();
    ASSERT_EQ(store->all().size(), count);
    // Samples every 997th entry (0, 997, …, 8973), ten entries spread across every part of the
    // file.
    for (std::size_t i = 0; i < count; i += 997) {
      const Word& word = store->all()[i];
      const std::string n = std::to_string(i);
      EXPECT_EQ(word.id, "w" + n);
      // The lookup must return the address of the element inside `all()`, not a separate copy.
      EXPECT_EQ(store->word("w" + n), &word);
      ASSERT_EQ(word.sections.size(), 2u);
      EXPECT_EQ(word.sections[0].body, "**w" + n + "** は\n改行のある\"本文\" " + std::string(300, 'x'));
      EXPECT_EQ(word.sections[1].h, "辞書全義");
    }
    EXPECT_EQ(store->words(12).size(), count / 12);
  }
}

// Stretches leave escapes in the text until every stretch has read: each string must still be
// decoded exactly once, including where a key repeats or is itself escaped.
TEST(WordStoreLarge, EscapesAreDecodedOnceWhereKeysRepeatOrAreEscaped) {
  const std::size_t count = 9000;
  // Each entry now has three "example" members: the empty one from `largeDictionary` and the two
  // here. The last must win. Its JSON `\\n` must come out as a backslash followed by 'n'; decoding
  // it a second time would turn it into a newline.
  const std::string repeated =
      R"(,"example":"first\nline","example":"a\\n\"b\"","toeic":{"band":"c\u006fre","theme":"t\tx","sense":"s\/1"})";
  auto store = WordStore::parse(largeDictionary(count, repeated));
  ASSERT_TRUE(store) << store.error();
  ASSERT_EQ(store->all().size(), count);
  for (std::size_t i = 0; i < count; i += 997) {
    const Word& word = store->all()[i];
    EXPECT_EQ(word.example, "a\\n\"b\"");
    ASSERT_TRUE(word.toeic);
    EXPECT_EQ(word.toeic->band, "core");
    EXPECT_EQ(word.toeic->theme, "t\tx");
    EXPECT_EQ(word.toeic->sense, "s/1");
    EXPECT_EQ(word.sections[0].body, "**w" + std::to_string(i) + "** は\n改行のある\"本文\" " + std::string(300, 'x'));
  }
  // "le\u0076el" is "level": a later member of that key wins, as in any other file.
  auto escapedKey = WordStore::parse(largeDictionary(count, R"(,"le\u0076el":7)"));
  ASSERT_TRUE(escapedKey) << escapedKey.error();
  // The escaped key is treated as "level", and being later it moves all 9000 entries to level 7.
  EXPECT_EQ(escapedKey->words(7).size(), count);
}

TEST(WordStoreLarge, FaultsLateInTheFileAreReportedAsIfReadInOnePass) {
  const std::string good = largeDictionary(9000);
  const std::size_t late = good.find(R"({"id":"w8000")");
  ASSERT_NE(late, std::string::npos);
  const std::string level = R"("level":9)";
  // Entry w8000 has level 1 + 8000 % 12 = 9, so `lateLevel` is the byte just past its "9".
  const std::size_t lateLevel = good.find(level, late) + level.size();
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // empty: what the independent syntax checker says
  } cases[] = {
      {"syntax", std::string(good).insert(lateLevel, "x"), ""},
      {"invalid UTF-8", std::string(good).insert(lateLevel + 30, "\xC3"), ""},
      {"array closed early", std::string(good).replace(late - 1, 1, "]"), ""},
      {"mistyped level", std::string(good).insert(lateLevel - 1, "\"").insert(lateLevel + 1, "\""),
       "dictionary: entry 8000 (\"w8000\") has a mistyped \"level\""},
  };
  for (Case& c : cases) {
    if (c.expected.empty()) {
      // For syntax faults the expected text comes from the separate checker, and `EXPECT_EQ` below
      // requires the store's message to match it exactly, offsets included.
      const auto syntax = jsonSyntaxError(c.text);
      ASSERT_TRUE(syntax.has_value()) << c.name;
      c.expected = "dictionary: the file is not JSON: " + *syntax;
    }
    auto store = WordStore::parse(c.text);
    ASSERT_FALSE(store) << c.name;
    EXPECT_EQ(store.error(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tesmel::core
