// The comeback mode: a large backlog is served in small batches, the words that can
// still be saved first. The order is shared with the phone clients, tie rules included.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/types.h"

namespace tesmel::core {

// Threshold and size of a comeback batch alike, so the mode can neither be on while
// serving everything nor trim a queue while off.
inline constexpr std::int64_t COMEBACK_BATCH_SIZE = 50;

// True when more than COMEBACK_BATCH_SIZE words are due.
bool isComeback(std::int64_t dueCount);

// The probability of recalling the word today, rounded to eight places: 1 with no last
// review, 0 with no memory (or a result that is not a number).
double recallNow(const ReviewState& state, std::string_view today);
// recallNow of each state, in order; each distinct last-review day's arithmetic is done once.
std::vector<double> recallsNow(std::span<const ReviewState* const> states, std::string_view today);

// The states by recall probability now, highest first; equal probabilities by word id in
// UTF-16 code-unit order. Pointers into `states`; nothing is cut.
std::vector<const ReviewState*> rescueOrder(std::span<const ReviewState> states, std::string_view today);

// The first `count` states of the rescue order, found without sorting the rest (a batch
// of 50 from a backlog of thousands).
std::vector<const ReviewState*> rescueOrderFirst(std::span<const ReviewState* const> states, std::string_view today,
                                                 std::size_t count);

}  // namespace tesmel::core
