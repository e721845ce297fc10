// ProgressStore on a real file: reading 12,000 states, and writing one sync batch of 2,000.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/store/progress_store.h"

namespace {

using tesmel::core::ReviewState;
using tesmel::store::ProgressStore;

// Builds `count` states that differ by id ("word0", "word1", …), stability and updatedAt; for
// example, count 3 with stamp 10 gives updatedAt 10, 11 and 12.
std::vector<ReviewState> states(std::size_t count, std::int64_t stamp) {
  std::vector<ReviewState> result;
  for (std::size_t i = 0; i < count; ++i) {
    ReviewState s;
    s.wordID = "word" + std::to_string(i);
    s.stability = 12.34567891 + static_cast<double>(i);
    s.difficulty = 5.31988776;
    s.ease = 2.5;
    s.interval = 12;
    s.reps = 4;
    s.lapses = 1;
    s.lastReview = "2024-05-01";
    s.nextReview = "2024-05-13";
    s.recent = {3, 3, 1, 3, 4};
    s.updatedAt = stamp + static_cast<std::int64_t>(i);
    result.push_back(std::move(s));
  }
  return result;
}

ProgressStore freshStore(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / ("tesmel-bench-" + name + ".sqlite3");
  // Deletes the database and its -wal and -shm side files, so each benchmark opens an empty store;
  // a file that does not exist is skipped without error.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  return std::move(ProgressStore::open(path)).value();
}

void BM_All12000(benchmark::State& run) {
  ProgressStore store = freshStore("all");
  // Fills the store with 12,000 rows before timing, so every all() reads the full table.
  if (!store.put(states(12'000, 1'700'000'000))) run.SkipWithError("put failed");
  for (auto _ : run) {
    auto all = store.all();
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_All12000)->Unit(benchmark::kMillisecond);

void BM_PutBatch2000(benchmark::State& run) {
  ProgressStore store = freshStore("put");
  if (!store.put(states(12'000, 1'700'000'000))) run.SkipWithError("put failed");
  // Each iteration adds 10,000 first, so batch stamps run stamp to stamp+1999, all later than the
  // previous batch's and the preload's.
  std::int64_t stamp = 1'800'000'000;
  for (auto _ : run) {
    // Building the batch is excluded from timing, so only put is measured.
    run.PauseTiming();
    const auto batch = states(2'000, stamp += 10'000);
    run.ResumeTiming();
    if (!store.put(batch)) run.SkipWithError("put failed");
  }
}
BENCHMARK(BM_PutBatch2000)->Unit(benchmark::kMillisecond);

}  // namespace
