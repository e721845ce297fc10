/*
 * Tests Relations, which reads a versioned JSON file of per-word extras. Each entry may hold a
 * nuance question "n" (prompt, options, answer position and rival positions "h"), a sense question
 * "s" (sense options and sentences, each with its answer, prompt and translation) and kin words
 * "k". Questions are numbered nuance first, then senses in order, and arrangeOptions chooses and
 * orders the shown options from a seed. advancedTurn decides on which reviews such a question is
 * due. advancedQuestionFor combines that with the studied-rival check, and advancedGrading turns
 * the answer into rating choices.
 */
#include "engine/core/relations.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/quiz.h"

namespace tesmel::core {
namespace {

// The quiz tests' worked seed, so the worked orders below follow from known draws.
constexpr std::uint32_t SEED = 2664951722U;  // quizSeed("abc", 1)

// abandon has a nuance and kin, and bank has two sense sentences. odd's nuance answer 5 is outside
// its four options, and odd also carries an unknown key. lonely's nuance has no "h".
const char* const FILE_TEXT = R"({"version":1,"words":{
"abandon":{"n":{"q":"**見捨てる**","o":["abandon","desert","quit","leave"],"a":0,"h":[1,2,0,9]},"k":["abandonment","abandoned"]},
"bank":{"s":{"o":["銀行","土手","傾き"],"q":[{"i":1,"e":"We sat on the bank.","j":"土手に座った。"},{"i":0,"e":"The bank opens.","j":"銀行が開く。"}]},"k":["banker"]},
"odd":{"n":{"q":"x","o":["a","b","c","d"],"a":5,"h":[1]},"s":{"o":["一","二","三","四","五","六","七","八"],"q":[{"i":2,"e":"e","j":"j"}]},"extra":true},
"lonely":{"n":{"q":"y","o":["lonely","alone","solitary"],"a":0}}
}}
)";

// Fails the calling test, showing the parse error, if the sample is refused.
Relations sample() {
  auto relations = Relations::read(FILE_TEXT);
  EXPECT_TRUE(relations) << relations.error();
  return std::move(relations).value();
}

// The first eight draws from SEED, which arrangeOptions consumes in order. Each result lists
// option positions in display order. Three or four options are all shown, while eight are cut to
// five that include the answer.
TEST(ArrangeOptions, WorkedValues) {
  QuizRng rng(SEED);
  for (const std::uint32_t expected :
       {2995170744U, 2243469206U, 2246376379U, 307829076U, 2073838020U, 4188882898U, 4223580851U, 3365663390U}) {
    EXPECT_EQ(rng.next(), expected);
  }
  using V = std::vector<std::size_t>;
  EXPECT_EQ(arrangeOptions(3, 0, SEED), (V{1, 2, 0}));
  EXPECT_EQ(arrangeOptions(4, 0, SEED), (V{3, 1, 2, 0}));
  EXPECT_EQ(arrangeOptions(5, 2, SEED), (V{3, 2, 0, 1, 4}));
  EXPECT_EQ(arrangeOptions(8, 2, SEED), (V{7, 1, 0, 4, 2}));
}

// For eight options with answer 6, every seed gives exactly ADVANCED_MAX_OPTIONS distinct
// positions below 8, always including 6.
TEST(ArrangeOptions, ManySensesShowFiveIncludingTheCorrectOne) {
  for (std::uint32_t seed = 0; seed < 500; ++seed) {
    const auto order = arrangeOptions(8, 6, seed);
    ASSERT_EQ(order.size(), ADVANCED_MAX_OPTIONS);
    EXPECT_EQ(std::set<std::size_t>(order.begin(), order.end()).size(), ADVANCED_MAX_OPTIONS);
    EXPECT_NE(std::find(order.begin(), order.end(), 6U), order.end());
    for (const std::size_t position : order) EXPECT_LT(position, 8U);
  }
}

// read gives either a value or an error naming the entry and field, and parse gives an empty
// Relations whenever read fails. Version must be the number 1, and 1.0 is accepted. Integral
// floats such as 2.0 pass as indexes, but 0.5 does not. An answer outside the options is still
// accepted at read time.
TEST(RelationsRead, UsesTheWholeFileOrNothing) {
  const std::string good = R"("a":{"k":["b"]},"b":{"n":{"q":"","o":["b"],"a":0}})";
  const struct {
    std::string text;
    const char* error;  // a part of the message, or null when the file is usable
  } cases[] = {
      {R"({"version":1,"words":{)" + good + "}}", nullptr},
      {R"({"version":1.0,"words":{)" + good + R"(,"c":{"n":{"q":"","o":[],"a":2.0,"h":[]},"extra":{}}}})", nullptr},
      {R"({"version":2,"words":{)" + good + "}}", "\"version\""},
      {R"({"version":"1","words":{)" + good + "}}", "\"version\""},
      {R"({"words":{)" + good + "}}", "\"version\""},
      {R"({"version":1,"words":[]})", "\"words\""},
      {R"({"version":1})", "\"words\""},
      {R"([{"version":1,"words":{}}])", "not a JSON object"},
      {R"(null)", "not a JSON object"},
      {R"({"version":1,"words":{)" + good + "}", "not JSON"},
      {R"({"version":1,"words":{)" + good + R"(,"c":{"k":["x",1]}}})", "entry \"c\": \"k\""},
      {R"({"version":1,"words":{)" + good + R"(,"c":{"n":null}}})", "entry \"c\": \"n\""},
      {R"({"version":1,"words":{)" + good + R"(,"c":{"k":null}}})", "entry \"c\": \"k\""},
      {R"({"version":1,"words":{)" + good + R"(,"c":{"n":{"q":"","o":["x"]}}}})", "\"n.a\""},
      {R"({"version":1,"words":{)" + good + R"(,"c":{"n":{"q":"","o":["x"],"a":0.5}}}})", "\"n.a\""},
      {R"({"version":1,"words":{)" + good + R"(,"c":{"n":{"q":"","o":["x"],"a":0,"h":null}}}})", "\"n.h\""},
      {R"({"version":1,"words":{)" + good + R"(,"c":{"s":{"o":["x"],"q":[{"i":0,"e":""}]}}}})", "\"s.q[0].j\""},
      {R"({"version":1,"words":{)" + good + R"(,"c":{"s":{"o":["x"],"q":{}}}}})", "\"s.q\""},
      {R"({"version":1,"words":{)" + good + R"(,"c":3}})", "entry \"c\": is not an object"},
  };
  for (const auto& c : cases) {
    const auto read = Relations::read(c.text);
    if (c.error == nullptr) {
      ASSERT_TRUE(read) << c.text << ": " << read.error();
      EXPECT_FALSE(Relations::parse(c.text).empty());
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
      EXPECT_TRUE(Relations::parse(c.text).empty()) << c.text;
    }
  }
}

// Duplicate JSON keys count by their last occurrence, for entries, for their fields and for the
// top-level keys.
TEST(RelationsRead, RepeatedKeysCountByTheirLastOccurrence) {
  const auto read = Relations::read(R"({"version":1,"words":{"a":{"k":[1]},"a":{"k":["x"],"k":["y"]}}})");
  ASSERT_TRUE(read) << read.error();
  const auto kin = read->kin("a");
  EXPECT_EQ(std::vector<std::string_view>(kin.begin(), kin.end()), std::vector<std::string_view>{"y"});
  // A valid entry replaced by a broken one leaves the file broken.
  EXPECT_FALSE(Relations::read(R"({"version":1,"words":{"a":{"k":["x"]},"a":{"k":[1]}}})"));
  // The last "words" and "version" count.
  EXPECT_TRUE(Relations::read(R"({"version":2,"words":1,"version":1,"words":{}})"));
}

// A single bad entry after 3000 good ones still empties the whole result.
TEST(RelationsRead, OneBadEntryAmongThousandsEmptiesTheFile) {
  std::string text = R"({"version":1,"words":{)";
  for (int i = 0; i < 3000; ++i) text += "\"w" + std::to_string(i) + "\":{\"k\":[\"x\"]},";
  text += R"("bad":{"k":["x",2]}}})";
  EXPECT_TRUE(Relations::parse(text).empty());
}

TEST(RelationsLoad, MissingOrBrokenFilesGiveNothing) {
  // The directory name includes the process id, so concurrent runs do not share files.
  const auto dir = std::filesystem::temp_directory_path() / ("relations_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(Relations::load(dir / "missing.json").empty());
  EXPECT_FALSE(Relations::readFile(dir / "missing.json"));
  std::ofstream(dir / "relations.json") << FILE_TEXT;
  // size counts the four entries of the sample text.
  EXPECT_EQ(Relations::load(dir / "relations.json").size(), 4U);
  std::filesystem::remove_all(dir);
}

// advancedCount is one for a nuance plus one per sense sentence, and it counts a nuance even when
// its answer is out of range. Numbers at or past the count, or negative, give nothing.
TEST(AdvancedQuestions, NumberingAndArrangement) {
  const Relations relations = sample();
  EXPECT_EQ(relations.advancedCount("abandon"), 1U);
  EXPECT_EQ(relations.advancedCount("bank"), 2U);
  EXPECT_EQ(relations.advancedCount("odd"), 2U);  // the broken nuance still counts
  EXPECT_EQ(relations.advancedCount("nobody"), 0U);

  const auto nuance = relations.advancedQuestion("abandon", 0, SEED);
  ASSERT_TRUE(nuance);
  EXPECT_EQ(nuance->kind, AdvancedKind::nuance);
  EXPECT_EQ(nuance->prompt, "**見捨てる**");
  EXPECT_EQ(nuance->options, (std::vector<std::string>{"leave", "desert", "quit", "abandon"}));  // order 3,1,2,0
  EXPECT_EQ(nuance->correctIndex, 3U);
  EXPECT_EQ(nuance->translation, std::nullopt);
  EXPECT_FALSE(relations.advancedQuestion("abandon", 1, SEED));
  EXPECT_FALSE(relations.advancedQuestion("abandon", -1, SEED));

  // For a sense, the prompt is the sentence and the correct option is the sense at its "i", here
  // 土手.
  const auto sense = relations.advancedQuestion("bank", 0, SEED);
  ASSERT_TRUE(sense);
  EXPECT_EQ(sense->kind, AdvancedKind::sense);
  EXPECT_EQ(sense->prompt, "We sat on the bank.");
  EXPECT_EQ(sense->options, (std::vector<std::string>{"銀行", "傾き", "土手"}));  // arrangeOptions(3, 1) = 0, 2, 1
  EXPECT_EQ(sense->options[sense->correctIndex], "土手");
  EXPECT_EQ(sense->translation, "土手に座った。");
  EXPECT_EQ(relations.advancedQuestion("bank", 1, SEED)->prompt, "The bank opens.");
  EXPECT_FALSE(relations.advancedQuestion("bank", 2, SEED));

  // A nuance whose answer is not an option voids itself only; eight senses show five.
  EXPECT_FALSE(relations.advancedQuestion("odd", 0, SEED));
  const auto many = relations.advancedQuestion("odd", 1, SEED);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->options, (std::vector<std::string>{"八", "二", "一", "五", "三"}));  // arrangeOptions(8, 2)
  EXPECT_EQ(many->options[many->correctIndex], "三");
}

TEST(AdvancedQuestions, RivalsAndKin) {
  // abandon's positions 1, 2, 0 and 9 give desert and quit, because 0 is the answer and 9 is past
  // the options.
  const Relations relations = sample();
  // Positions equal to the answer or outside the options are left out.
  EXPECT_EQ(relations.nuanceRivals("abandon"), (std::vector<std::string>{"desert", "quit"}));
  EXPECT_TRUE(relations.nuanceRivals("lonely").empty());
  EXPECT_TRUE(relations.nuanceRivals("bank").empty());
  const auto kin = relations.kin("abandon");
  EXPECT_EQ(std::vector<std::string_view>(kin.begin(), kin.end()),
            (std::vector<std::string_view>{"abandonment", "abandoned"}));
  EXPECT_TRUE(relations.kin("lonely").empty());
  EXPECT_TRUE(relations.kin("nobody").empty());
}

// Only odd reps ask. The number is (reps-1)/2 modulo the count, so reps 1, 3, 5, 7, 9 with three
// questions give 0, 1, 2, 0, 1. Stability must lie from 21 up to but not including 180, which
// excludes NaN and infinity. A zero count, a disabled setting or a back already seen gives
// nothing.
TEST(AdvancedTurn, WhichReviewAsks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    bool enabled;
    std::optional<std::int64_t> reps;
    double stability;
    bool backSeen;
    std::size_t count;
    std::optional<std::size_t> number;
  } cases[] = {
      {true, 1, 30, false, 3, 0},          {true, 3, 30, false, 3, 1},           {true, 5, 30, false, 3, 2},
      {true, 7, 30, false, 3, 0},          {true, 9, 30, false, 3, 1},           {true, 2, 30, false, 3, std::nullopt},
      {true, 0, 30, false, 3, std::nullopt}, {true, std::nullopt, 30, false, 3, std::nullopt},
      {true, 1, 21, false, 1, 0},          {true, 1, 179.9, false, 1, 0},       {true, 1, 20.999, false, 1, std::nullopt},
      {true, 1, 180, false, 1, std::nullopt}, {true, 1, nan, false, 1, std::nullopt}, {true, 1, inf, false, 1, std::nullopt},
      {true, 1, 30, false, 0, std::nullopt}, {false, 1, 30, false, 1, std::nullopt}, {true, 1, 30, true, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(advancedTurn(c.enabled, c.reps, c.stability, c.backSeen, c.count), c.number)
        << c.reps.value_or(-1) << " " << c.stability;
  }
}

// A nuance is asked only if some rival other than the word itself has been studied, and a null
// Relations gives nothing. The seed is quizSeed(id, reps), and even reps never ask. For bank, reps
// 3 picks number 1, its second sentence.
TEST(AdvancedQuestionFor, NuanceNeedsAStudiedRival) {
  const Relations relations = sample();
  const HasStudied none = [](std::string_view) { return false; };
  const HasStudied quit = [](std::string_view id) { return id == "quit"; };
  const HasStudied abandon = [](std::string_view id) { return id == "abandon"; };
  EXPECT_FALSE(advancedQuestionFor(true, nullptr, "abandon", 1, 30, false, quit));
  EXPECT_FALSE(advancedQuestionFor(true, &relations, "abandon", 1, 30, false, none));
  EXPECT_FALSE(advancedQuestionFor(true, &relations, "abandon", 1, 30, false, abandon));
  const auto asked = advancedQuestionFor(true, &relations, "abandon", 1, 30, false, quit);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked, relations.advancedQuestion("abandon", 0, quizSeed("abandon", 1)));
  EXPECT_FALSE(advancedQuestionFor(true, &relations, "abandon", 2, 30, false, quit));
  // A nuance without "h" is never asked; senses need no rival.
  EXPECT_FALSE(advancedQuestionFor(true, &relations, "lonely", 1, 30, false, [](std::string_view) { return true; }));
  EXPECT_EQ(advancedQuestionFor(true, &relations, "bank", 3, 30, false, none),
            relations.advancedQuestion("bank", 1, quizSeed("bank", 3)));
}

// A clean correct answer defaults to good and allows all four ratings. A miss, or a correct answer
// marked as not known, defaults to hard and allows only again or hard.
TEST(AdvancedGrading, MissDefaultsToHard) {
  using R = Rating;
  EXPECT_EQ(advancedGrading(true, false), (AdvancedGrading{R::good, {R::again, R::hard, R::good, R::easy}}));
  EXPECT_EQ(advancedGrading(false, false), (AdvancedGrading{R::hard, {R::again, R::hard}}));
  EXPECT_EQ(advancedGrading(true, true), (AdvancedGrading{R::hard, {R::again, R::hard}}));
  EXPECT_EQ(advancedRating(false, true), R::hard);
}

}  // namespace
}  // namespace tesmel::core
