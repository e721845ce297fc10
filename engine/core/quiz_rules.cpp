/*
 * Turns the state of a review into the meaning question, if there is one, and turns a learner's
 * answer into the heading, note and rating the screens show. It also decides when the check is
 * first offered. quizQuestionFor checks the setting, the index and the word's review count, then
 * asks the index for a question seeded by word and reps. quizOutcome grades an answer against that
 * question's correctIndex.
 */
#include "engine/core/quiz_rules.h"

#include <algorithm>
#include <cmath>

namespace tesmel::core {

std::string_view quizOutcomeKindName(QuizOutcomeKind kind) {
  switch (kind) {
    case QuizOutcomeKind::correct: return "correct";
    case QuizOutcomeKind::correctSlow: return "correctSlow";
    case QuizOutcomeKind::incorrect: return "incorrect";
    case QuizOutcomeKind::dontKnow: return "dontKnow";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; it is
  // named as incorrect.
  return "incorrect";
}

std::optional<QuizQuestion> quizQuestionFor(bool enabled, const QuizIndex* index, std::string_view wordID,
                                            std::optional<std::int64_t> reps, bool backSeen) {
  // A word whose answer was seen this session cannot be measured; new words are read first.
  if (!enabled || backSeen || index == nullptr || !reps || *reps < 1) return std::nullopt;
  // reps is at least 1 here, so the cast to unsigned never sees a negative value; the seed depends
  // only on the word id and reps.
  return index->question(wordID, quizSeed(wordID, static_cast<std::uint64_t>(*reps)));
}

bool isOptionIndex(double index, std::size_t count) {
  // Rejects negatives, NaN (every comparison with it fails), values at or beyond count, and
  // fractions: for count 4, 2.0 passes while 2.5 and 4 do not.
  return index >= 0 && index < static_cast<double>(count) && std::trunc(index) == index;
}

QuizOutcome quizOutcome(const QuizQuestion& question, const QuizAnswer& answer, double seconds) {
  if (answer.kind == QuizAnswerKind::dontKnow) {
    return {QuizOutcomeKind::dontKnow, "もう一度", std::nullopt, Rating::again, false};
  }
  const bool known = isOptionIndex(answer.index, QUIZ_OPTION_COUNT);
  // An invalid position maps to QUIZ_OPTION_COUNT, one past the last option, so it takes the
  // wrong-answer branch without indexing options.
  const auto chosen = known ? static_cast<std::size_t>(answer.index) : QUIZ_OPTION_COUNT;
  if (chosen != question.correctIndex) {
    std::optional<std::string> note;
    // The note quotes the chosen option only when a real option was picked; an invalid position
    // gives no note.
    if (known) note = "あなたの答え: " + question.options[chosen].text;
    return {QuizOutcomeKind::incorrect, "不正解 — もう一度", std::move(note), Rating::again, false};
  }
  // Heading and note follow the fixed rating, not the seconds themselves.
  if (quizRating(true, false, seconds) == Rating::good) {
    return {QuizOutcomeKind::correct, "正解 — できた", std::nullopt, Rating::good, true};
  }
  return {QuizOutcomeKind::correctSlow, "正解 — むずかしい", "時間がかかりました", Rating::hard, true};
}

bool showsQuizIntro(bool quizEnabled, bool quizIntroShown, std::size_t studiedCount) {
  return !quizEnabled && !quizIntroShown && studiedCount >= QUIZ_INTRO_MIN_STUDIED;
}

std::size_t studiedCount(std::span<const ReviewState> rows) {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const ReviewState& row) { return row.reps >= 1; }));
}

}  // namespace tesmel::core
