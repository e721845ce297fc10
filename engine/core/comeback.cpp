#include "engine/core/comeback.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/day.h"
#include "engine/core/fsrs.h"
#include "engine/core/review.h"
#include "engine/core/utf16.h"

namespace tesmel::core {
namespace {

double recall(const Memory& memory, std::int64_t elapsed) {
  if (!(memory.stability > 0)) return 0;  // nothing left to save: such words go last
  const double r = retrievability(static_cast<double>(elapsed), memory.stability);
  return std::isfinite(r) ? r : 0;
}

}  // namespace

bool isComeback(std::int64_t dueCount) { return dueCount > COMEBACK_BATCH_SIZE; }

double recallNow(const ReviewState& state, std::string_view today) {
  const Memory memory = memoryOf(state);
  return recall(memory, elapsedDays(state, memory, today));
}

std::vector<const ReviewState*> rescueOrder(std::span<const ReviewState> states, std::string_view today) {
  std::vector<const ReviewState*> pointers;
  pointers.reserve(states.size());
  for (const ReviewState& state : states) pointers.push_back(&state);
  return rescueOrder(std::span<const ReviewState* const>(pointers), today);
}

std::vector<const ReviewState*> rescueOrder(std::span<const ReviewState* const> states, std::string_view today) {
  struct Keyed {
    double probability;
    const ReviewState* state;
  };
  // Day arithmetic goes through mktime; a backlog holds few distinct last-review days,
  // so each is counted once rather than once per word.
  std::unordered_map<std::string_view, std::int64_t> daysSince;
  std::vector<Keyed> keyed;
  keyed.reserve(states.size());
  for (const ReviewState* state : states) {
    const Memory memory = memoryOf(*state);
    std::int64_t elapsed = 0;
    if (memory.stability != 0 && state->lastReview) {
      const auto [it, inserted] = daysSince.try_emplace(*state->lastReview, 0);
      if (inserted) it->second = elapsedDays(*state, memory, today);
      elapsed = it->second;
    }
    keyed.push_back({recall(memory, elapsed), state});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.probability != b.probability) return a.probability > b.probability;
    return lessUtf16(a.state->wordID, b.state->wordID);
  });
  std::vector<const ReviewState*> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(k.state);
  return order;
}

}  // namespace tesmel::core
