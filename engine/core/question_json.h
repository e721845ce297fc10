// Questions and their outcomes as JSON for the screens. Field names are those of the
// engine's types (QuizQuestion, AdvancedQuestion, QuizOutcome, AdvancedOutcome).
#pragma once

#include <optional>

#include "engine/core/advanced_rules.h"
#include "engine/core/json_writer.h"
#include "engine/core/quiz.h"
#include "engine/core/quiz_rules.h"
#include "engine/core/relations.h"

namespace tesmel::core {

// {"options":[{"id":..,"text":..},...],"correctIndex":k}, or null.
void writeQuizQuestion(JsonWriter& out, const std::optional<QuizQuestion>& question);
// {"kind":..,"prompt":..,"options":[..],"correctIndex":k,"translation":..}, or null.
void writeAdvancedQuestion(JsonWriter& out, const std::optional<AdvancedQuestion>& question);

// A review card with what its front shows and when it speaks:
// {"form":"meaning","question":{..},"speaksOnFront":b,"speaksOnAnswer":b}, or for an
// advanced card also "front":{"heading","showsHeadword","promptHasEmphasis"} and
// "leadSection" (a section position or null, over `sections`); null for self-grading.
void writeReviewCard(JsonWriter& out, const std::optional<ReviewCard>& card, std::span<const Section> sections);

// Both outcome kinds in one shape, so that the screens handle every question back alike:
// {"kind","heading","answer","note","sentence":{"english","translation"}|null,"rating",
//  "choices":[..],"change":"confirm"|"pick","hint"}. A meaning outcome has no answer line,
// no sentence and no hint, and its choices are quizRatingChoices.
void writeQuizOutcome(JsonWriter& out, const QuizOutcome& outcome);
void writeAdvancedOutcome(JsonWriter& out, const AdvancedOutcome& outcome);

}  // namespace tesmel::core
