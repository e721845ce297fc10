// Speed of the scheduling core: FSRS-6 `schedule` calls, building the day's session and
// ordering a backlog, on a dictionary and progress of the shipped size. scheduling.sh runs
// it beside ts-fsrs on the same `schedule` inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/comeback.h"
#include "engine/core/day.h"
#include "engine/core/fsrs.h"
#include "engine/core/scheduler.h"

namespace {

using namespace tesmel::core;

constexpr int ENTRIES = 12024;
constexpr int STATES = 12000;
constexpr const char* TODAY = "2025-03-15";

// The same inputs as bench/fsrs-peer/bench.mjs: stabilities 0.1..100, difficulties 1..10,
// elapsed 0..119 days.
struct ScheduleInput {
  Memory memory;
  std::int64_t elapsed;
};

std::vector<ScheduleInput> scheduleInputs() {
  std::vector<ScheduleInput> inputs;
  for (int i = 0; i < 1024; ++i) {
    inputs.push_back({{0.1 + (i * 37 % 1000) / 10.0, 1 + (i * 53 % 900) / 100.0}, i * 17 % 120});
  }
  return inputs;
}

void BM_Schedule(benchmark::State& state) {
  const auto inputs = scheduleInputs();
  std::size_t i = 0;
  for (auto _ : state) {
    const ScheduleInput& input = inputs[i++ & 1023];
    benchmark::DoNotOptimize(schedule(input.memory, input.elapsed));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Schedule);

// 12,024 entries in twelve levels, one in twenty tagged; ids like "w01234".
std::string dictionaryJson() {
  std::string json = "[";
  for (int i = 0; i < ENTRIES; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "w%05d", i);
    json += std::string(i ? "," : "") + "{\"id\":\"" + id + "\",\"word\":\"" + id +
            "\",\"level\":" + std::to_string(i % 12 + 1) +
            ",\"ipa\":\"\",\"kana\":\"\",\"gloss\":\"【名】語\",\"sections\":[{\"h\":\"コア1行\",\"body\":\"**core**\"},"
            "{\"h\":\"辞書全義\",\"body\":\"x\"}],\"example\":\"\"";
    if (i % 20 == 0) json += std::string(",\"toeic\":{\"band\":\"") + (i % 40 ? "plus" : "core") + "\"}";
    json += "}";
  }
  return json + "]";
}

// 12,000 graded states (the first 12,000 entries), about a third due today or earlier,
// spread over the past year.
std::vector<ReviewState> progress() {
  std::vector<ReviewState> states;
  states.reserve(STATES);
  for (int i = 0; i < STATES; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "w%05d", i);
    const int interval = 1 + i * 7 % 90;
    const int sinceLast = i % 3 == 0 ? interval + i % 40 : i * 11 % interval;
    ReviewState s = newReviewState(id, TODAY);
    s.stability = interval * 1.05;
    s.difficulty = 1 + i * 13 % 900 / 100.0;
    s.interval = interval;
    s.reps = 1 + i % 9;
    s.lastReview = addDays(TODAY, -sinceLast);
    s.nextReview = addDays(*s.lastReview, interval);
    states.push_back(std::move(s));
  }
  return states;
}

struct Fixture {
  WordStore words = WordStore::parse(dictionaryJson()).value();
  std::vector<ReviewState> states = progress();
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_BuildSession(benchmark::State& state) {
  const Fixture& f = fixture();
  const ReviewScheduler scheduler(f.words);
  const int level[] = {3};
  state.counters["due"] = static_cast<double>(scheduler.dueCount(f.states, TODAY));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        scheduler.buildSession(f.states, std::span<const int>(level), WordOrder::sequential, ToeicMode::off, TODAY));
  }
}
BENCHMARK(BM_BuildSession)->Unit(benchmark::kMillisecond);

// The normal path: the same dictionary with only 40 words due, so the queue holds new words.
void BM_BuildSessionFewDue(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<ReviewState> states = f.states;
  int due = 0;
  for (ReviewState& s : states) {
    if (s.nextReview <= TODAY && due++ >= 40) s.nextReview = addDays(TODAY, 1);
  }
  const ReviewScheduler scheduler(f.words);
  const int level[] = {12};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        scheduler.buildSession(states, std::span<const int>(level), WordOrder::sequential, ToeicMode::off, TODAY));
  }
}
BENCHMARK(BM_BuildSessionFewDue)->Unit(benchmark::kMillisecond);

void BM_RescueOrder(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(rescueOrder(std::span<const ReviewState>(f.states), TODAY));
}
BENCHMARK(BM_RescueOrder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
