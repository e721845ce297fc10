// The FSRS-6 memory model at day granularity, default weights, no fuzz, no same-day
// steps. Every client of the sync service evaluates these formulas in the same order and
// rounds at the same points, so results agree to the last stored digit.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/types.h"

namespace tesmel::core {

// Stability S in days and difficulty D (1..10). A never-graded word has both 0.
struct Memory {
  double stability = 0;
  double difficulty = 0;
};

// The memory after a grade and the whole days until the next review.
struct Scheduled {
  Memory memory;
  std::int64_t interval = 0;
};

inline constexpr std::array<double, 21> DEFAULT_W = {
    0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001,  1.8722, 0.1666, 0.796,
    1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};
inline constexpr double REQUEST_RETENTION = 0.9;
inline constexpr std::int64_t MAXIMUM_INTERVAL = 36500;
inline constexpr double S_MIN = 0.001;
inline constexpr double S_MAX = 36500;
inline constexpr double DECAY = -DEFAULT_W[20];
// Scale of the forgetting curve, rounded to eight places: 0.98034649.
extern const double FACTOR;
// Stability-to-days factor, rounded to eight places: exactly 1 for a retention of 0.9.
extern const double INTERVAL_MODIFIER;

// Nearest integer, a fraction of exactly one half going towards +infinity (also below 0).
double roundHalfUp(double x);
// x rounded to eight decimals, half up: round(x * 10^8) / 10^8.
double roundTo8(double x);

// Probability of recall after `elapsedDays` at stability `stability` (> 0), rounded to
// eight places, so that equal cases compare equal on every client.
double retrievability(double elapsedDays, double stability);

// The memory after grade `grade` given `elapsedDays` (>= 0) since the last review. A
// stability of 0 or less means a first review, whatever the difficulty holds.
Memory nextMemory(Memory memory, std::int64_t elapsedDays, Rating grade);

// Whole days for a stability: 1 when it is not finite, else round(S) within 1..MAXIMUM_INTERVAL.
std::int64_t rawInterval(double stability);

// The four outcomes (again, hard, good, easy) from one memory, their intervals corrected
// so that again <= hard < good < easy.
std::array<Scheduled, 4> schedule(Memory memory, std::int64_t elapsedDays);

// The outcome of one grade; always the matching entry of `schedule`.
Scheduled scheduleOne(Memory memory, std::int64_t elapsedDays, Rating grade);

}  // namespace tesmel::core
