// The decisions around advanced questions that do not read a key or a clock: the form a
// word takes in a review, what the front shows and speaks, what an answer shows and which
// ratings it allows, and which section opens first on the back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/quiz.h"
#include "engine/core/quiz_rules.h"
#include "engine/core/relations.h"

namespace tesmel::core {

inline constexpr std::string_view ADVANCED_MISS_HINT = "意味も思い出せなかったら「もう一度」を選べます";

// How a review shows a word: an advanced question or a meaning quiz. No card (null) means
// self-grading.
using ReviewCard = std::variant<AdvancedQuestion, QuizQuestion>;

// The card form, decided once when the word comes up: an advanced question first, then a
// meaning quiz, else null. A missing quiz index does not hold back an advanced question.
std::optional<ReviewCard> reviewCardFor(bool enabled, const Relations* relations, const QuizIndex* index,
                                        std::string_view wordID, std::optional<std::int64_t> reps, double stability,
                                        bool backSeen, const HasStudied& hasStudied);

struct AdvancedFront {
  std::string_view heading;
  bool showsHeadword = false;     // headword, pronunciation, speak button and level badge
  bool promptHasEmphasis = false;  // "**…**" pairs shown bold

  bool operator==(const AdvancedFront&) const = default;
};
// A nuance front hides the headword, since the correct option is the headword itself.
AdvancedFront advancedFront(AdvancedKind kind);

// Whether the headword is spoken when the front appears: not for a nuance card, which
// would say the answer; such a card speaks it when the answer is given instead.
bool speaksOnFront(const ReviewCard* card);
bool speaksOnAnswer(const ReviewCard* card);

enum class AdvancedOutcomeKind { correct, incorrect, dontKnow };
// "correct", "incorrect" or "dontKnow".
std::string_view advancedOutcomeKindName(AdvancedOutcomeKind kind);

// "confirm": a rating press confirms at once; "pick": the learner picks 2 or 1 and "次へ"
// confirms the picked one.
enum class RatingChange { confirm, pick };
std::string_view ratingChangeName(RatingChange change);

struct AdvancedSentence {
  std::string english;
  std::string translation;  // empty when the question has none

  bool operator==(const AdvancedSentence&) const = default;
};

struct AdvancedOutcome {
  AdvancedOutcomeKind kind = AdvancedOutcomeKind::correct;
  std::string heading;                // a miss is never called "不正解"
  std::optional<std::string> answer;  // what the answer was; null for a correct nuance
  std::optional<std::string> note;    // the chosen option, for an incorrect choice only
  std::optional<AdvancedSentence> sentence;  // sense questions only
  Rating rating = Rating::good;
  std::vector<Rating> choices;  // ascending
  RatingChange change = RatingChange::confirm;
  std::optional<std::string> hint;  // ADVANCED_MISS_HINT after a miss

  bool operator==(const AdvancedOutcome&) const = default;
};

// What an answer shows and allows; the time taken does not matter.
AdvancedOutcome advancedOutcome(const AdvancedQuestion& question, const QuizAnswer& answer);

// The ratings a meaning-quiz back offers: 1 to 4 after a correct answer, none otherwise.
std::vector<Rating> quizRatingChoices(const QuizOutcome& outcome);

// The section opened first on the back: the first heading containing "類語" (nuance) or
// "多義" (sense), or null.
std::optional<std::size_t> advancedLeadSection(AdvancedKind kind, std::span<const Section> sections);

}  // namespace tesmel::core
