/*
 * Makes the review decisions for advanced questions as plain functions of their inputs.
 * reviewCardFor picks the card form by trying an advanced question first and then a meaning quiz.
 * The front and speaking helpers depend only on whether the card is a nuance question.
 * advancedOutcome turns an answer into the back's texts and allowed ratings, taking the rating and
 * choices from advancedGrading. advancedLeadSection picks which section of the back opens first.
 */
#include "engine/core/advanced_rules.h"

namespace tesmel::core {

std::optional<ReviewCard> reviewCardFor(bool enabled, const Relations* relations, const QuizIndex* index,
                                        std::string_view wordID, std::optional<std::int64_t> reps, double stability,
                                        bool backSeen, const HasStudied& hasStudied) {
  // The meaning quiz is tried only when no advanced question applies.
  if (auto advanced = advancedQuestionFor(enabled, relations, wordID, reps, stability, backSeen, hasStudied)) {
    return ReviewCard(std::move(*advanced));
  }
  if (auto meaning = quizQuestionFor(enabled, index, wordID, reps, backSeen)) return ReviewCard(std::move(*meaning));
  return std::nullopt;
}

AdvancedFront advancedFront(AdvancedKind kind) {
  // Nuance cards hide the headword and show no emphasis; every other kind shows the headword with
  // the emphasis drawn in bold.
  if (kind == AdvancedKind::nuance) return {"どの語の説明？", false, true};
  return {"この文での意味は？", true, false};
}

bool speaksOnFront(const ReviewCard* card) {
  // A null card, a meaning quiz and a sense question all speak on the front; only a nuance
  // question does not.
  const auto* advanced = card == nullptr ? nullptr : std::get_if<AdvancedQuestion>(card);
  return advanced == nullptr || advanced->kind != AdvancedKind::nuance;
}

// Always the exact opposite of speaksOnFront, so each card speaks exactly once.
bool speaksOnAnswer(const ReviewCard* card) { return !speaksOnFront(card); }

std::string_view advancedOutcomeKindName(AdvancedOutcomeKind kind) {
  switch (kind) {
    case AdvancedOutcomeKind::correct: return "correct";
    case AdvancedOutcomeKind::incorrect: return "incorrect";
    case AdvancedOutcomeKind::dontKnow: return "dontKnow";
  }
  // The trailing return covers a value outside the three enumerators.
  return "incorrect";
}

std::string_view ratingChangeName(RatingChange change) { return change == RatingChange::confirm ? "confirm" : "pick"; }

AdvancedOutcome advancedOutcome(const AdvancedQuestion& question, const QuizAnswer& answer) {
  const bool nuance = question.kind == AdvancedKind::nuance;
  // An out-of-range correctIndex leaves the right answer as an empty string instead of reading
  // past the options.
  const std::string right =
      question.correctIndex < question.options.size() ? question.options[question.correctIndex] : std::string();
  // A choice outside the options counts as neither known nor don't know, so it is graded incorrect
  // and gets no note.
  const bool known = answer.kind == QuizAnswerKind::choice && isOptionIndex(answer.index, question.options.size());
  const bool correct = known && static_cast<std::size_t>(answer.index) == question.correctIndex;

  AdvancedOutcome outcome;
  if (!nuance) outcome.sentence = AdvancedSentence{question.prompt, question.translation.value_or("")};
  // The rating and the allowed choices come from correctness and don't-know alone.
  const AdvancedGrading grading = advancedGrading(correct, answer.kind == QuizAnswerKind::dontKnow);
  outcome.rating = grading.rating;
  outcome.choices = grading.choices;
  if (correct) {
    outcome.kind = AdvancedOutcomeKind::correct;
    outcome.heading = "正解 — できた";
    // A correct nuance answer sets no answer text, since the headword is the answer.
    if (!nuance) outcome.answer = "この文では「" + right + "」の意味";
    outcome.change = RatingChange::confirm;
    return outcome;
  }
  // Every miss, incorrect or don't know, shows the right answer, asks for a picked rating and adds
  // the hint.
  outcome.answer = nuance ? "この説明は " + right + " でした" : "この文では「" + right + "」の意味でした";
  outcome.change = RatingChange::pick;
  outcome.hint = std::string(ADVANCED_MISS_HINT);
  if (answer.kind == QuizAnswerKind::dontKnow) {
    outcome.kind = AdvancedOutcomeKind::dontKnow;
    outcome.heading = "答えを確かめましょう";
  } else {
    outcome.kind = AdvancedOutcomeKind::incorrect;
    outcome.heading = nuance ? "別の語でした" : "別の語義でした";
    // The note quotes the chosen option only when its index is valid.
    if (known) outcome.note = "あなたの答え: " + question.options[static_cast<std::size_t>(answer.index)];
  }
  return outcome;
}

std::vector<Rating> quizRatingChoices(const QuizOutcome& outcome) {
  // An outcome that may not change the rating offers no choices.
  if (!outcome.canChangeRating) return {};
  return {Rating::again, Rating::hard, Rating::good, Rating::easy};
}

std::optional<std::size_t> advancedLeadSection(AdvancedKind kind, std::span<const Section> sections) {
  // Substring tests on UTF-8 bytes agree with tests on code units: UTF-8 is self-synchronising.
  const std::string_view mark = kind == AdvancedKind::nuance ? "類語" : "多義";
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].h.find(mark) != std::string_view::npos) return i;
  }
  return std::nullopt;
}

}  // namespace tesmel::core
