#include "engine/core/fsrs.h"

#include <algorithm>
#include <cmath>

namespace tesmel::core {
namespace {

const std::array<double, 21>& W = DEFAULT_W;

double clamp(double value, double lo, double hi) { return std::min(std::max(value, lo), hi); }

int index(Rating grade) { return static_cast<int>(grade); }

// Unclamped: the clamp happens only where it becomes a word's difficulty, while mean
// reversion pulls towards the raw value of easy.
double initialDifficulty(Rating grade) {
  return roundTo8(W[4] - std::exp((index(grade) - 1) * W[5]) + 1);
}

double initialStability(Rating grade) { return std::max(W[static_cast<std::size_t>(index(grade) - 1)], 0.1); }

// D0(4) unclamped, the target of mean reversion; computed once like FACTOR.
const double EASY_INITIAL_DIFFICULTY = initialDifficulty(Rating::easy);

// Inlined so that the four grades' chains of divisions overlap in one straight line.
[[gnu::always_inline]] inline double nextDifficulty(double d, Rating grade) {
  const double delta = -W[6] * (index(grade) - 3);
  const double damped = roundTo8(delta * (10 - d) / 9);
  const double next = d + damped;
  const double reverted = roundTo8(W[7] * EASY_INITIAL_DIFFICULTY + (1 - W[7]) * next);
  return clamp(reverted, 1, 10);
}

const double EXP_W8 = std::exp(W[8]);

// The part of the recall growth that all three passing grades share, multiplied in the
// same left-to-right order as the whole product, so sharing it changes no bit.
double sharedGrowth(double d, double s, double r) {
  return EXP_W8 * (11 - d) * std::pow(s, -W[9]) * (std::exp((1 - r) * W[10]) - 1);
}

double recallStability(double s, double shared, Rating grade) {
  const double hardPenalty = grade == Rating::hard ? W[15] : 1;
  const double easyBonus = grade == Rating::easy ? W[16] : 1;
  const double growth = shared * hardPenalty * easyBonus;
  return roundTo8(clamp(s * (1 + growth), S_MIN, S_MAX));
}

double lapseStability(double d, double s, double r) {
  const double forgetting = roundTo8(
      clamp(W[11] * std::pow(d, -W[12]) * (std::pow(s + 1, W[13]) - 1) * std::exp((1 - r) * W[14]), S_MIN, S_MAX));
  // A lapse never raises stability.
  return clamp(roundTo8(s), S_MIN, forgetting);
}

Memory firstMemory(Rating grade) { return {initialStability(grade), clamp(initialDifficulty(grade), 1, 10)}; }

// The memory after a grade, for a stability above 0; `shared` is sharedGrowth of it.
Memory memoryAfter(Memory memory, double r, double shared, Rating grade) {
  const double s = memory.stability;
  const double d = memory.difficulty;
  const double stability = grade == Rating::again ? lapseStability(d, s, r) : recallStability(s, shared, grade);
  return {stability, nextDifficulty(d, grade)};
}

}  // namespace

const double FACTOR = roundTo8(std::exp(std::log(0.9) / DECAY) - 1);
const double INTERVAL_MODIFIER = roundTo8((std::pow(REQUEST_RETENTION, 1 / DECAY) - 1) / FACTOR);

double roundHalfUp(double x) {
  const double down = std::floor(x);
  // x - floor(x) is exact, so a fraction of exactly one half is seen as such.
  // Written without a branch: the comparison goes either way at random, and mispredicted
  // branches were a third of the cost of `schedule`.
  return down + static_cast<double>(x - down >= 0.5);
}

double roundTo8(double x) { return roundHalfUp(x * 1e8) / 1e8; }

double retrievability(double elapsedDays, double stability) {
  return roundTo8(std::pow(1 + FACTOR * elapsedDays / stability, DECAY));
}

Memory nextMemory(Memory memory, std::int64_t elapsedDays, Rating grade) {
  // Rows from clients still on SM-2 often carry S = 0 with a positive D: the test is on S
  // alone, or the curve below would divide by zero.
  if (memory.stability <= 0) return firstMemory(grade);
  const double r = retrievability(static_cast<double>(elapsedDays), memory.stability);
  const double shared = grade == Rating::again ? 0 : sharedGrowth(memory.difficulty, memory.stability, r);
  return memoryAfter(memory, r, shared, grade);
}

std::int64_t rawInterval(double stability) {
  if (!std::isfinite(stability)) return 1;
  const double days = std::min(std::max(1.0, roundHalfUp(stability * INTERVAL_MODIFIER)),
                               static_cast<double>(MAXIMUM_INTERVAL));
  return static_cast<std::int64_t>(days);
}

std::array<Scheduled, 4> schedule(Memory memory, std::int64_t elapsedDays) {
  std::array<Scheduled, 4> out;
  if (memory.stability <= 0) {
    for (int g = 1; g <= 4; ++g) out[static_cast<std::size_t>(g - 1)].memory = firstMemory(static_cast<Rating>(g));
  } else {
    // One curve value and one shared growth serve all grades, as each would compute the same.
    const double s = memory.stability;
    const double d = memory.difficulty;
    const double r = retrievability(static_cast<double>(elapsedDays), s);
    const double shared = sharedGrowth(d, s, r);
    out[0].memory = {lapseStability(d, s, r), nextDifficulty(d, Rating::again)};
    out[1].memory = {recallStability(s, shared, Rating::hard), nextDifficulty(d, Rating::hard)};
    out[2].memory = {recallStability(s, shared, Rating::good), nextDifficulty(d, Rating::good)};
    out[3].memory = {recallStability(s, shared, Rating::easy), nextDifficulty(d, Rating::easy)};
  }
  for (Scheduled& item : out) item.interval = rawInterval(item.memory.stability);
  // Intervals only: the memories stay as computed, and nothing clamps again, so hard,
  // good and easy may pass MAXIMUM_INTERVAL by one, two and three days.
  out[0].interval = std::min(out[0].interval, out[1].interval);
  out[1].interval = std::max(out[1].interval, out[0].interval + 1);
  out[2].interval = std::max(out[2].interval, out[1].interval + 1);
  out[3].interval = std::max(out[3].interval, out[2].interval + 1);
  return out;
}

Scheduled scheduleOne(Memory memory, std::int64_t elapsedDays, Rating grade) {
  return schedule(memory, elapsedDays)[static_cast<std::size_t>(index(grade) - 1)];
}

}  // namespace tesmel::core
