// The short session offered beside the main one, and the time estimate shown before
// every session. Integer arithmetic only, so every client places the boundaries alike.
#pragma once

#include <cstdint>

namespace tesmel::core {

// Size of a short session, and the due count above which it is offered.
inline constexpr std::int64_t SHORT_SESSION_SIZE = 20;
// Estimated seconds per word for every time estimate (a target, not a measurement).
inline constexpr std::int64_t SECONDS_PER_WORD = 8;

// True when more than SHORT_SESSION_SIZE words are due.
bool offersShortSession(std::int64_t dueCount);

// Whole minutes for a number of words, rounded up, at least 1.
std::int64_t estimatedMinutes(std::int64_t words);

}  // namespace tesmel::core
