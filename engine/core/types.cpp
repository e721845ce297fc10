/*
 * Makes the starting state of a word and judges whether its recent grades make it weak.
 */
#include "engine/core/types.h"

#include <algorithm>

namespace tesmel::core {

ReviewState newReviewState(std::string_view wordID, const DayKey& today) {
  ReviewState state;
  state.wordID = std::string(wordID);
  state.nextReview = today;
  return state;
}

bool isWeak(const ReviewState& state) {
  if (state.recent.empty()) return false;
  const auto bad = std::count_if(state.recent.begin(), state.recent.end(),
                                 [](RatingValue r) { return r <= static_cast<RatingValue>(Rating::hard); });
  // For example, grades 1, 3, 3, 2 give bad = 2 and 4 >= 4, so the word is weak; a tie counts as
  // weak.
  return static_cast<std::size_t>(bad) * 2 >= state.recent.size();
}

}  // namespace tesmel::core
