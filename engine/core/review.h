// Turning a grade into a word's next review state, and previewing what each grade would
// give. States written by clients still on SM-2 are read through the same memory rules.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/core/day.h"
#include "engine/core/fsrs.h"
#include "engine/core/types.h"

namespace tesmel::core {

// Range of the SM-2 ease factor; used only to map old rows onto FSRS.
inline constexpr double SM2_MIN_EASE = 1.3;
inline constexpr double SM2_MAX_EASE = 4.0;

// A memory from SM-2 data: the last interval as stability (at least 0.1), and ease mapped
// linearly onto difficulty (1.3 -> 10, 2.5 -> 6, 4.0 -> 1), clamped to 1..10.
Memory memoryFromSM2(double ease, std::int64_t interval);

// The memory a state stands for: its FSRS memory when stability > 0; else, with an SM-2
// interval, the SM-2 mapping (a stored positive difficulty wins); else a first review.
// The state itself is never rewritten.
Memory memoryOf(const ReviewState& state);

// Whole days since the last review, 0 for a first review or a last review after today.
std::int64_t elapsedDays(const ReviewState& state, const Memory& memory, std::string_view today);
// The same with today's day arithmetic prepared, for many states at once.
std::int64_t elapsedDays(const ReviewState& state, const Memory& memory, const DaysTo& today);

// Applies a grade in place: memory, interval, counters, days, recent grades and the sync
// time `now` (Unix seconds). `ease` and `wordID` are kept.
void applyRating(Rating grade, ReviewState& state, std::string_view today, std::int64_t now);

// The intervals again, hard, good and easy would give today; exactly what applyRating gives.
std::array<std::int64_t, 4> previewIntervals(const ReviewState& state, std::string_view today);

}  // namespace tesmel::core
