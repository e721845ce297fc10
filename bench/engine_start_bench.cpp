// In-process cost of the host's start-up load: the embedded dictionary decompressed and
// parsed, and the progress store opened and read (an empty store in a fresh folder, and
// one holding a state for every word), against decompressing alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "host/engine_start.h"

namespace {

using tesmel::host::AssetTable;

std::filesystem::path freshFolder(const char* name) {
  auto folder = std::filesystem::temp_directory_path() / ("tesmel-bench-" + std::to_string(getpid()) + "-" + name);
  std::filesystem::remove_all(folder);
  return folder;
}

void decompressDictionary(benchmark::State& state) {
  AssetTable assets(tesmel::host::embeddedAssets());
  const auto* words = assets.find("/words.json");
  for (auto _ : state) benchmark::DoNotOptimize(tesmel::host::decompress(*words));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(tesmel::host::decompress(*words)->size()));
}
BENCHMARK(decompressDictionary)->Unit(benchmark::kMillisecond);

void loadEngineFreshStore(benchmark::State& state) {
  AssetTable assets(tesmel::host::embeddedAssets());
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = freshFolder("fresh");
    state.ResumeTiming();
    benchmark::DoNotOptimize(tesmel::host::loadEngine(assets, folder));
  }
}
BENCHMARK(loadEngineFreshStore)->Unit(benchmark::kMillisecond);

void loadEngineEveryWordStored(benchmark::State& state) {
  AssetTable assets(tesmel::host::embeddedAssets());
  auto folder = freshFolder("full");
  {
    auto engine = tesmel::host::loadEngine(assets, folder);
    std::vector<tesmel::core::ReviewState> states;
    for (const auto& word : engine->words.all()) states.push_back(tesmel::core::newReviewState(word.id, "2026-01-01"));
    (void)engine->progress.put(states);
  }
  for (auto _ : state) benchmark::DoNotOptimize(tesmel::host::loadEngine(assets, folder));
  std::filesystem::remove_all(folder);
}
BENCHMARK(loadEngineEveryWordStored)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
