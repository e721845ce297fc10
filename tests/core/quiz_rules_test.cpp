/*
 * Tests the quiz rules. quizQuestionFor asks the index's seeded question only for a studied, known
 * word when quizzes are on. quizOutcome turns an answer and its time into a heading, note, rating
 * and correctness. showsQuizIntro and studiedCount decide when the quiz is introduced.
 */
#include "engine/core/quiz_rules.h"

#include <limits>

#include <gtest/gtest.h>

#include "tests/core/quiz_fixture.h"

namespace tesmel::core {
namespace {

// A static vector, so the Words' views of their literals stay valid for every test.
const std::vector<Word>& dictionary() {
  static const std::vector<Word> words = {
      quizEntry("alpha", 3, "【名】机"), quizEntry("bravo", 3, "【名】椅子"), quizEntry("charlie", 3, "【名】窓"),
      quizEntry("delta", 3, "【名】扉"), quizEntry("echo", 3, "【名】床"),
  };
  return words;
}

// The correct option is index 3; option 2's text is what the wrong-answer note shows.
QuizQuestion sampleQuestion() {
  QuizQuestion question;
  question.options = {QuizOption{"a", "天井"}, QuizOption{"b", "窓"}, QuizOption{"c", "机"}, QuizOption{"d", "床"}};
  question.correctIndex = 3;
  return question;
}

TEST(QuizQuestionFor, AsksOnlyMeasurableStudiedWords) {
  const QuizIndex index(dictionary());
  // The question must equal index.question seeded by quizSeed from the id and the count, so the
  // count changes the seed.
  EXPECT_EQ(quizQuestionFor(true, &index, "alpha", 1, false), index.question("alpha", quizSeed("alpha", 1)));
  EXPECT_EQ(quizQuestionFor(true, &index, "alpha", 6, false), index.question("alpha", quizSeed("alpha", 6)));
  // Refused when the first flag is false, the last flag is true, there is no index, the count is 0
  // or absent, or the word is not in the index.
  EXPECT_FALSE(quizQuestionFor(false, &index, "alpha", 1, false));
  EXPECT_FALSE(quizQuestionFor(true, &index, "alpha", 1, true));
  EXPECT_FALSE(quizQuestionFor(true, nullptr, "alpha", 1, false));
  EXPECT_FALSE(quizQuestionFor(true, &index, "alpha", 0, false));
  EXPECT_FALSE(quizQuestionFor(true, &index, "alpha", std::nullopt, false));
  EXPECT_FALSE(quizQuestionFor(true, &index, "nobody", 1, false));
}

TEST(QuizOutcome, HeadingNoteAndRating) {
  const QuizQuestion question = sampleQuestion();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Exactly 10 seconds is still good and 10.001 is hard; negative and NaN times also count as
  // slow. Only an answer naming a real option gets the "your answer" note; indexes that are out of
  // range, fractional, negative or NaN are wrong with no note.
  const struct {
    QuizAnswer answer;
    double seconds;
    QuizOutcome outcome;
  } cases[] = {
      {QuizAnswer::choice(3), 10, {QuizOutcomeKind::correct, "正解 — できた", std::nullopt, Rating::good, true}},
      {QuizAnswer::choice(3), 0, {QuizOutcomeKind::correct, "正解 — できた", std::nullopt, Rating::good, true}},
      {QuizAnswer::choice(3), 10.001, {QuizOutcomeKind::correctSlow, "正解 — むずかしい", "時間がかかりました", Rating::hard, true}},
      {QuizAnswer::choice(3), -1, {QuizOutcomeKind::correctSlow, "正解 — むずかしい", "時間がかかりました", Rating::hard, true}},
      {QuizAnswer::choice(3), nan, {QuizOutcomeKind::correctSlow, "正解 — むずかしい", "時間がかかりました", Rating::hard, true}},
      {QuizAnswer::choice(2), 1, {QuizOutcomeKind::incorrect, "不正解 — もう一度", "あなたの答え: 机", Rating::again, false}},
      {QuizAnswer::choice(7), 1, {QuizOutcomeKind::incorrect, "不正解 — もう一度", std::nullopt, Rating::again, false}},
      {QuizAnswer::choice(1.5), 1, {QuizOutcomeKind::incorrect, "不正解 — もう一度", std::nullopt, Rating::again, false}},
      {QuizAnswer::choice(-1), 1, {QuizOutcomeKind::incorrect, "不正解 — もう一度", std::nullopt, Rating::again, false}},
      {QuizAnswer::choice(nan), 1, {QuizOutcomeKind::incorrect, "不正解 — もう一度", std::nullopt, Rating::again, false}},
      {QuizAnswer::dontKnow(), 1, {QuizOutcomeKind::dontKnow, "もう一度", std::nullopt, Rating::again, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quizOutcome(question, c.answer, c.seconds), c.outcome) << c.answer.index << " " << c.seconds;
  }
}

TEST(QuizIntro, OfferedOnceEnoughIsStudied) {
  // With both flags false, the intro appears from 20 studied words; either flag set suppresses it.
  EXPECT_FALSE(showsQuizIntro(false, false, 19));
  EXPECT_TRUE(showsQuizIntro(false, false, 20));
  EXPECT_FALSE(showsQuizIntro(true, false, 50));
  EXPECT_FALSE(showsQuizIntro(false, true, 50));

  std::vector<ReviewState> rows;
  for (int i = 0; i < 20; ++i) rows.push_back(newReviewState("w" + std::to_string(i), "2026-01-01"));
  for (int i = 0; i < 19; ++i) rows[static_cast<std::size_t>(i)].reps = 1;
  EXPECT_EQ(studiedCount(rows), 19U);  // reps 0 does not count
  // A row counts by reps alone, even when its ID is in no dictionary.
  rows[19].wordID = "not-in-any-dictionary";
  rows[19].reps = 4;
  EXPECT_EQ(studiedCount(rows), 20U);
}

}  // namespace
}  // namespace tesmel::core
