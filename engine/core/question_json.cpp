/*
 * Writes the engine's questions, review cards and outcomes through JsonWriter's chained calls.
 * Each function writes exactly one JSON value, or null for an empty optional, so a caller can
 * place it right after a key. Both outcome kinds share writeOutcomeFields for their common keys,
 * then add answer, sentence and hint.
 */
#include "engine/core/question_json.h"

#include <cstdint>
#include <string_view>
#include <variant>

namespace tesmel::core {

namespace {

void writeRatings(JsonWriter& out, const std::vector<Rating>& ratings) {
  out.beginArray();
  // Ratings are written as the integer values of their enum.
  for (Rating rating : ratings) out.value(static_cast<std::int64_t>(rating));
  out.endArray();
}

void writeOutcomeFields(JsonWriter& out, std::string_view kind, const std::string& heading,
                        const std::optional<std::string>& note, Rating rating, const std::vector<Rating>& choices,
                        RatingChange change) {
  // value(note) uses the optional overload, so a missing note becomes null.
  out.key("kind").value(kind).key("heading").value(heading).key("note").value(note);
  out.key("rating").value(static_cast<std::int64_t>(rating)).key("choices");
  writeRatings(out, choices);
  out.key("change").value(ratingChangeName(change));
}

}  // namespace

void writeQuizQuestion(JsonWriter& out, const std::optional<QuizQuestion>& question) {
  if (!question) {
    out.null();
    return;
  }
  out.beginObject().key("options").beginArray();
  for (const QuizOption& option : question->options) {
    out.beginObject().key("id").value(option.id).key("text").value(option.text).endObject();
  }
  out.endArray().key("correctIndex").value(static_cast<std::int64_t>(question->correctIndex)).endObject();
}

void writeAdvancedQuestion(JsonWriter& out, const std::optional<AdvancedQuestion>& question) {
  if (!question) {
    out.null();
    return;
  }
  out.beginObject().key("kind").value(advancedKindName(question->kind));
  out.key("prompt").value(question->prompt).key("options").beginArray();
  for (const std::string& option : question->options) out.value(option);
  out.endArray().key("correctIndex").value(static_cast<std::int64_t>(question->correctIndex));
  out.key("translation").value(question->translation).endObject();
}

void writeReviewCard(JsonWriter& out, const std::optional<ReviewCard>& card, std::span<const Section> sections) {
  if (!card) {
    out.null();
    return;
  }
  out.beginObject();
  // A card holds either an advanced question or a meaning question; once get_if rules out the
  // advanced form, std::get of the other cannot fail.
  if (const auto* advanced = std::get_if<AdvancedQuestion>(&*card)) {
    out.key("form").value("advanced").key("question");
    writeAdvancedQuestion(out, *advanced);
    const AdvancedFront front = advancedFront(advanced->kind);
    out.key("front").beginObject().key("heading").value(front.heading);
    out.key("showsHeadword").value(front.showsHeadword).key("promptHasEmphasis").value(front.promptHasEmphasis);
    out.endObject().key("leadSection");
    // leadSection is a position within sections, or null when advancedLeadSection finds none.
    auto lead = advancedLeadSection(advanced->kind, sections);
    if (lead) {
      out.value(static_cast<std::int64_t>(*lead));
    } else {
      out.null();
    }
  } else {
    out.key("form").value("meaning").key("question");
    writeQuizQuestion(out, std::get<QuizQuestion>(*card));
  }
  // Both speech flags are asked of the card itself and come last, after either form's fields.
  out.key("speaksOnFront").value(speaksOnFront(&*card)).key("speaksOnAnswer").value(speaksOnAnswer(&*card));
  out.endObject();
}

void writeQuizOutcome(JsonWriter& out, const QuizOutcome& outcome) {
  out.beginObject();
  writeOutcomeFields(out, quizOutcomeKindName(outcome.kind), outcome.heading, outcome.note, outcome.rating,
                     quizRatingChoices(outcome), RatingChange::confirm);
  // These keys are still written, as null, so both outcome kinds share the same keys.
  out.key("answer").null().key("sentence").null().key("hint").null().endObject();
}

void writeAdvancedOutcome(JsonWriter& out, const AdvancedOutcome& outcome) {
  out.beginObject();
  writeOutcomeFields(out, advancedOutcomeKindName(outcome.kind), outcome.heading, outcome.note, outcome.rating,
                     outcome.choices, outcome.change);
  out.key("answer").value(outcome.answer).key("sentence");
  if (outcome.sentence) {
    out.beginObject().key("english").value(outcome.sentence->english);
    out.key("translation").value(outcome.sentence->translation).endObject();
  } else {
    out.null();
  }
  out.key("hint").value(outcome.hint).endObject();
}

}  // namespace tesmel::core
