/*
 * Implements ReviewService over the dictionary, the progress table, the knowledge and the
 * settings. view picks a card for a word and keeps it in asked_, and answer judges against that
 * kept card. grade and restore write states through the table, and nextBatch asks the scheduler.
 * asked_ is the only state this class keeps of its own.
 */
#include "engine/app/review_service.h"

#include <utility>

#include "engine/core/review.h"

namespace tesmel::app {

namespace {

Error noWord(std::string_view wordID) {
  return Error::notFound("the dictionary has no word \"" + std::string(wordID) + "\"");
}

}  // namespace

Result<ReviewService::View> ReviewService::view(std::string_view wordID, bool backSeen) {
  const core::Word* word = words_.word(wordID);
  if (!word) return noWord(wordID);
  auto card = reviewCard(wordID, backSeen);
  // Viewing a word without a card erases its old one, so a later answer fails with notFound
  // instead of judging a stale question.
  if (card) {
    asked_.insert_or_assign(std::string(wordID), *card);
  } else {
    asked_.erase(std::string(wordID));
  }
  return View{word, previewIntervals(wordID), std::move(card)};
}

Result<ReviewService::Outcome> ReviewService::answer(std::string_view wordID, const core::QuizAnswer& answer,
                                                     double seconds) const {
  auto found = asked_.find(wordID);
  // asked_ compares with std::less<>, so it can be searched with a string_view without building a
  // string.
  if (found == asked_.end()) return Error::notFound("\"" + std::string(wordID) + "\" was not asked a question");
  if (const auto* advanced = std::get_if<core::AdvancedQuestion>(&found->second)) {
    return Outcome(core::advancedOutcome(*advanced, answer));
  }
  return Outcome(core::quizOutcome(std::get<core::QuizQuestion>(found->second), answer, seconds));
}

Result<core::ReviewState> ReviewService::grade(std::string_view wordID, core::Rating rating) {
  if (!words_.word(wordID)) return noWord(wordID);
  // The copy is taken before the rating so that the unchanged record can be returned as the undo
  // snapshot.
  core::ReviewState before = table_.stateFor(wordID);
  core::ReviewState after = before;
  // applyRating changes `after` in place, using today's key and the current second.
  core::applyRating(rating, after, table_.todayKey(), core::nowSeconds(table_.now()));
  table_.onGraded(std::move(after));
  return before;
}

void ReviewService::restore(core::ReviewState snapshot) {
  // Only updatedAt is changed; the rest of the snapshot is written as given.
  snapshot.updatedAt = core::nowSeconds(table_.now());
  table_.onGraded(std::move(snapshot));
}

std::array<std::int64_t, 4> ReviewService::previewIntervals(std::string_view wordID) const {
  return core::previewIntervals(table_.stateFor(wordID), table_.todayKey());
}

std::optional<core::ReviewCard> ReviewService::reviewCard(std::string_view wordID, bool backSeen) const {
  // There is no card when the quiz setting is off, or when neither a quiz index nor relations
  // exist.
  if (!settings_.settings().quizEnabled || (!knowledge_.quizIndex() && !knowledge_.relations())) return std::nullopt;
  const core::ReviewState* state = table_.find(wordID);
  // A word with no state passes empty reps and stability 0.
  std::optional<std::int64_t> reps;
  double stability = 0;
  if (state) {
    reps = state->reps;
    stability = state->stability;
  }
  // The lambda lets card selection ask the table whether other words have been studied.
  return core::reviewCardFor(true, knowledge_.relations(), knowledge_.quizIndex(), wordID, reps, stability, backSeen,
                             [this](std::string_view id) { return table_.hasStudied(id); });
}

std::vector<const core::Word*> ReviewService::nextBatch(std::span<const std::string_view> served,
                                                        std::int64_t limit) const {
  return scheduler_.dueBatch(table_.states(), limit, served, table_.todayKey());
}

}  // namespace tesmel::app
