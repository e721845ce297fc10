#include "engine/core/review.h"

#include <algorithm>
#include <limits>

#include "engine/core/day.h"

namespace tesmel::core {

Memory memoryFromSM2(double ease, std::int64_t interval) {
  const double t = (ease - SM2_MIN_EASE) / (SM2_MAX_EASE - SM2_MIN_EASE);
  return {std::max(static_cast<double>(interval), 0.1), std::min(std::max(10 - 9 * t, 1.0), 10.0)};
}

Memory memoryOf(const ReviewState& state) {
  if (state.stability > 0) return {state.stability, state.difficulty};
  if (state.interval > 0) {
    Memory memory = memoryFromSM2(state.ease, state.interval);
    // The stored difficulty carries the word's real history; an SM-2 client resets S but keeps D.
    if (state.difficulty > 0) memory.difficulty = state.difficulty;
    return memory;
  }
  return {0, 0};
}

std::int64_t elapsedDays(const ReviewState& state, const Memory& memory, std::string_view today) {
  if (memory.stability == 0 || !state.lastReview) return 0;
  return elapsedDays(state, memory, DaysTo(today));
}

std::int64_t elapsedDays(const ReviewState& state, const Memory& memory, const DaysTo& today) {
  if (memory.stability == 0 || !state.lastReview) return 0;
  // A review before the due day, or a clock set back, never counts negative time.
  return std::max<std::int64_t>(0, today.from(*state.lastReview));
}

void applyRating(Rating grade, ReviewState& state, std::string_view today, std::int64_t now) {
  const Memory memory = memoryOf(state);
  const Scheduled result = scheduleOne(memory, elapsedDays(state, memory, today), grade);
  state.stability = result.memory.stability;
  state.difficulty = result.memory.difficulty;
  state.interval = result.interval;
  // Counters arrive from other clients too; one at the top of its range stays there
  // instead of overflowing.
  const auto increment = [](std::int64_t& counter) {
    if (counter < std::numeric_limits<std::int64_t>::max()) ++counter;
  };
  increment(state.reps);
  if (grade == Rating::again) increment(state.lapses);
  state.lastReview = DayKey(today);
  state.nextReview = addDays(today, result.interval);
  state.recent.push_back(static_cast<RatingValue>(grade));
  if (state.recent.size() > RECENT_LIMIT) {
    state.recent.erase(state.recent.begin(), state.recent.end() - static_cast<std::ptrdiff_t>(RECENT_LIMIT));
  }
  state.updatedAt = now;
}

std::array<std::int64_t, 4> previewIntervals(const ReviewState& state, std::string_view today) {
  const Memory memory = memoryOf(state);
  const auto outcomes = schedule(memory, elapsedDays(state, memory, today));
  return {outcomes[0].interval, outcomes[1].interval, outcomes[2].interval, outcomes[3].interval};
}

}  // namespace tesmel::core
