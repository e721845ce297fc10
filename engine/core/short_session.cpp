#include "engine/core/short_session.h"

#include <algorithm>
#include <limits>

namespace tesmel::core {

bool offersShortSession(std::int64_t dueCount) { return dueCount > SHORT_SESSION_SIZE; }

std::int64_t estimatedMinutes(std::int64_t words) {
  // Capped so that absurd counts cannot overflow; the estimate is then merely huge.
  constexpr std::int64_t MOST_WORDS = std::numeric_limits<std::int64_t>::max() / SECONDS_PER_WORD - 60;
  const std::int64_t seconds = std::clamp<std::int64_t>(words, 0, MOST_WORDS) * SECONDS_PER_WORD;
  return std::max<std::int64_t>(1, (seconds + 59) / 60);
}

}  // namespace tesmel::core
