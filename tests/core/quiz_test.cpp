#include "engine/core/quiz.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

Word entry(std::string_view id, int level, std::string_view gloss) {
  Word word;
  word.id = id;
  word.word = id;
  word.level = level;
  word.gloss = gloss;
  return word;
}

// The made-up eleven-entry dictionary of the worked question.
std::vector<Word> elevenEntries() {
  return {
      entry("alpha", 3, "【名】机"),     entry("bravo", 4, "【名】椅子"),       entry("charlie", 3, "【名】窓"),
      entry("delta", 2, "【名】扉、戸"), entry("echo", 3, "【名】床"),         entry("golf", 3, "【名】机、デスク"),
      entry("hotel", 3, "【動】置く"),   entry("india", 4, "【名】屋根"),       entry("juliet", 2, "【名】alphaの複数形"),
      entry("kilo", 3, "【名】窓"),      entry("lima", 2, "【名】天井"),
  };
}

std::vector<std::string> optionIds(const QuizQuestion& question) {
  std::vector<std::string> ids;
  for (const QuizOption& option : question.options) ids.push_back(option.id);
  return ids;
}

TEST(Fnv1a32, WorkedValues) {
  EXPECT_EQ(fnv1a32(""), 2166136261U);
  EXPECT_EQ(fnv1a32("a"), 3826002220U);
  EXPECT_EQ(fnv1a32("abc"), 440920331U);
  EXPECT_EQ(fnv1a32("語"), 651611419U);
}

TEST(QuizSeed, WorkedValuesAndLow32Bits) {
  EXPECT_EQ(quizSeed("abc", 0), 4010028731U);
  EXPECT_EQ(quizSeed("abc", 1), 2664951722U);
  EXPECT_EQ(quizSeed("abc", 256), 2954722160U);
  EXPECT_EQ(quizSeed("alpha", 1), 2138512970U);
  EXPECT_EQ(quizSeed("abc", std::uint64_t{1} << 32), quizSeed("abc", 0));
}

TEST(QuizRng, WorkedSequences) {
  QuizRng zero(0);
  for (const std::uint32_t expected : {1144304738U, 1416247U, 958946056U, 627933444U, 2007157716U}) {
    EXPECT_EQ(zero.next(), expected);
  }
  QuizRng one(1);
  for (const std::uint32_t expected : {2693262067U, 11749833U, 2265367787U, 4213581821U, 4159151403U}) {
    EXPECT_EQ(one.next(), expected);
  }
  QuizRng drawn(1);
  const std::uint32_t ns[] = {10, 4, 3, 2, 1};
  const std::uint32_t expected[] = {7, 1, 2, 1, 0};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(drawn.below(ns[i]), expected[i]);
}

TEST(QuizRng, BelowOneStillAdvances) {
  QuizRng a(1);
  QuizRng b(1);
  EXPECT_EQ(a.below(1), 0U);
  b.next();
  EXPECT_EQ(a.next(), b.next());
}

TEST(QuizIndex, WorkedQuestion) {
  const std::vector<Word> words = elevenEntries();
  const QuizIndex index(words);
  const auto question = index.question("alpha", quizSeed("alpha", 1));
  ASSERT_TRUE(question);
  EXPECT_EQ(optionIds(*question), (std::vector<std::string>{"lima", "charlie", "echo", "alpha"}));
  EXPECT_EQ(question->options[0].text, "天井");
  EXPECT_EQ(question->options[1].text, "窓");
  EXPECT_EQ(question->options[2].text, "床");
  EXPECT_EQ(question->options[3].text, "机");
  EXPECT_EQ(question->correctIndex, 3U);
}

TEST(QuizIndex, RefusesWordsThatCannotBeAskedFairly) {
  std::vector<Word> words = elevenEntries();
  words.push_back(entry("zero", 0, "【名】零"));
  words.push_back(entry("thirteen", 13, "【名】十三"));
  words.push_back(entry("mike", 3, "【名】MIKEの机"));  // its own headword, in another case
  Word empty = entry("empty", 3, "【名】空");
  empty.word = "";
  words.push_back(empty);
  const QuizIndex index(words);
  const struct {
    const char* id;
    QuizRefusal refusal;
  } cases[] = {
      {"nobody", QuizRefusal::unknownWord}, {"ALPHA", QuizRefusal::unknownWord}, {"zero", QuizRefusal::level},
      {"thirteen", QuizRefusal::level},     {"mike", QuizRefusal::hint},         {"empty", QuizRefusal::hint},
      {"juliet", QuizRefusal::hint},
      // The only verb: no candidate in its group at any distance.
      {"hotel", QuizRefusal::tooFewDistractors},
  };
  for (const auto& c : cases) {
    QuizRefusal refusal{};
    EXPECT_FALSE(index.question(c.id, 7, refusal)) << c.id;
    EXPECT_EQ(refusal, c.refusal) << c.id;
  }
}

TEST(QuizIndex, NeverOffersHintWordsOrOutOfRangeLevels) {
  std::vector<Word> words = elevenEntries();
  words.push_back(entry("zero", 0, "【名】零"));
  const QuizIndex index(words);
  for (std::uint32_t seed = 0; seed < 200; ++seed) {
    const auto question = index.question("alpha", seed);
    ASSERT_TRUE(question);
    for (const QuizOption& option : question->options) {
      EXPECT_NE(option.id, "juliet");
      EXPECT_NE(option.id, "zero");
      EXPECT_NE(option.id, "golf");   // clashes with alpha (机)
      EXPECT_NE(option.id, "kilo");   // its text 窓 is claimed by charlie first
      EXPECT_NE(option.id, "hotel");  // another group
    }
  }
}

TEST(QuizIndex, FirstOfEqualTextsClaimsItEvenWhenDiscarded) {
  // a1 and a2 show the same text, and so do b1 and b2. Only the first of each, in merged
  // order, is ever offered, even when a clash with a chosen distractor discards it.
  const std::vector<Word> words = {
      entry("ask", 5, "【名】本"),        entry("a1", 5, "【名】大切な"), entry("b1", 5, "【名】大切に"),
      entry("a2", 5, "【名】大切な"),     entry("b2", 5, "【名】大切に"), entry("c", 4, "【名】山"),
      entry("d", 6, "【名】川"),          entry("e", 7, "【名】海"),
  };
  const QuizIndex index(words);
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    const auto question = index.question("ask", seed);
    ASSERT_TRUE(question);
    int important = 0;
    for (const QuizOption& option : question->options) {
      EXPECT_NE(option.id, "a2");
      EXPECT_NE(option.id, "b2");
      if (option.id == "a1" || option.id == "b1") ++important;
    }
    EXPECT_LE(important, 1) << "a1 and b1 clash (stem 大切) and are never shown together";
  }
}

TEST(QuizIndex, DistancesReachTheFarEndOfTheLevels) {
  // Level 1 reaches level 12 on its upper side only, and level 12 level 1 on its lower side.
  const std::vector<Word> words = {
      entry("low", 1, "【副】速く"), entry("x1", 12, "【副】遅く"), entry("high", 12, "【副】再び"), entry("y1", 1, "【副】既に"),
  };
  const QuizIndex index(words);
  for (const char* asked : {"low", "high"}) {
    const auto question = index.question(asked, 3);
    ASSERT_TRUE(question) << asked;
    std::vector<std::string> ids = optionIds(*question);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"high", "low", "x1", "y1"}));
  }
}

TEST(QuizIndex, DistractorsSkipInflectionsOfTheAskedWord) {
  const std::vector<Word> words = {
      entry("have", 3, "【動】持つ"),          entry("has", 3, "【動】haveの3人称単数現在形"),
      entry("hav2", 3, "【動】Haveする"),     entry("writ", 3, "【動】書く"),
      entry("w1", 3, "【動】走る"),           entry("w2", 3, "【動】泳ぐ"),
      entry("w3", 3, "【動】飛ぶ"),           entry("w4", 3, "【動】havenを探す"),
  };
  const QuizIndex index(words);
  for (std::uint32_t seed = 0; seed < 100; ++seed) {
    const auto question = index.question("have", seed);
    ASSERT_TRUE(question);
    for (const QuizOption& option : question->options) {
      EXPECT_NE(option.id, "has");
      EXPECT_NE(option.id, "hav2");
      EXPECT_NE(option.id, "w4");  // "haven" contains "have"
    }
  }
}

TEST(QuizIndex, SameInputsSameQuestion) {
  const std::vector<Word> words = elevenEntries();
  const QuizIndex a(words);
  const QuizIndex b(words);
  for (std::uint32_t seed : {0U, 1U, 99U, 4294967295U}) EXPECT_EQ(a.question("charlie", seed), b.question("charlie", seed));
}

TEST(QuizRating, CorrectnessAndTime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    bool correct;
    bool dontKnow;
    double seconds;
    Rating rating;
  } cases[] = {
      {true, false, 0, Rating::good},      {true, false, 10, Rating::good},     {true, false, 10.001, Rating::hard},
      {true, false, -1, Rating::hard},     {true, false, nan, Rating::hard},    {true, false, inf, Rating::hard},
      {true, true, 1, Rating::again},      {false, false, 1, Rating::again},
  };
  for (const auto& c : cases) EXPECT_EQ(quizRating(c.correct, c.dontKnow, c.seconds), c.rating) << c.seconds;
}

}  // namespace
}  // namespace tesmel::core
