// The decisions around the meaning check that do not read a key or a clock: which word is
// asked by quiz, what an answer shows and fixes, and when the check is offered.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/quiz.h"
#include "engine/core/types.h"

namespace tesmel::core {

// Studied words needed before the Today screen offers the meaning check.
inline constexpr std::size_t QUIZ_INTRO_MIN_STUDIED = 20;
// Milliseconds after a change of scene during which the screens drop input.
inline constexpr double QUIZ_INPUT_GUARD_MS = 300;

enum class QuizAnswerKind { choice, dontKnow };

// A choice of the option at `index` (as the screens send it: a position that is not an
// integer from 0 to 3 is a wrong choice), or "don't know".
struct QuizAnswer {
  QuizAnswerKind kind = QuizAnswerKind::choice;
  double index = 0;

  static QuizAnswer choice(double index) { return {QuizAnswerKind::choice, index}; }
  static QuizAnswer dontKnow() { return {QuizAnswerKind::dontKnow, 0}; }
};

enum class QuizOutcomeKind { correct, correctSlow, incorrect, dontKnow };
// "correct", "correctSlow", "incorrect" or "dontKnow".
std::string_view quizOutcomeKindName(QuizOutcomeKind kind);

struct QuizOutcome {
  QuizOutcomeKind kind = QuizOutcomeKind::correct;
  std::string heading;
  std::optional<std::string> note;
  Rating rating = Rating::good;  // what "次へ" confirms
  bool canChangeRating = false;  // only a correct answer lets the learner re-rate

  bool operator==(const QuizOutcome&) const = default;
};

// The meaning question of a review, or null for self-grading: only with the check on,
// before the word's back was seen this session, once the index exists, for a word graded
// before (`reps` at least 1); the seed is quizSeed(wordID, reps).
std::optional<QuizQuestion> quizQuestionFor(bool enabled, const QuizIndex* index, std::string_view wordID,
                                            std::optional<std::int64_t> reps, bool backSeen);

// What an answer shows and the rating it fixes; `seconds` from the options appearing.
QuizOutcome quizOutcome(const QuizQuestion& question, const QuizAnswer& answer, double seconds);

// Whether the Today screen offers the check: off, not yet offered, and enough studied.
bool showsQuizIntro(bool quizEnabled, bool quizIntroShown, std::size_t studiedCount);

// Progress rows with at least one review, dictionary or not (every client counts alike).
std::size_t studiedCount(std::span<const ReviewState> rows);

// True when `index` is an integer position of an option among `count`.
bool isOptionIndex(double index, std::size_t count);

}  // namespace tesmel::core
