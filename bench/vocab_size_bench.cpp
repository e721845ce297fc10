// Vocabulary size over the synthetic 12,024-entry dictionary of make_question_data.py:
// the progress snapshot from 12,000 review states, the measurable levels and a sample,
// each with nothing studied and with 12,000 of the words studied.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/comeback.h"
#include "engine/core/day.h"
#include "engine/core/quiz.h"
#include "engine/core/vocab_screen.h"
#include "engine/core/vocab_size.h"
#include "engine/core/words.h"

namespace {

using namespace tesmel::core;

constexpr const char* TODAY = "2026-12-16";
constexpr std::size_t STATES = 12'000;

double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

const WordStore& dictionary() {
  static const WordStore store = [] {
    std::ifstream in(std::string(QUESTION_DATA) + "/bench-words.json", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = WordStore::parse(std::move(text));
    if (!parsed) std::abort();  // the data is made by the build; a missing file is a broken build
    return std::move(parsed).value();
  }();
  return store;
}

const QuizIndex& quizIndex() {
  static const QuizIndex index(dictionary().all());
  return index;
}

// The first 12,000 entries studied, reviewed on days spread over the last year with
// stabilities from 1 to 200 days.
const std::vector<ReviewState>& states() {
  static const std::vector<ReviewState> rows = [] {
    std::vector<ReviewState> made;
    for (std::size_t i = 0; i < STATES; ++i) {
      ReviewState state = newReviewState(dictionary().all()[i].id, TODAY);
      state.stability = 1 + static_cast<double>(i % 200);
      state.difficulty = 1 + static_cast<double>(i % 9);
      state.interval = static_cast<std::int64_t>(i % 60) + 1;
      state.reps = static_cast<std::int64_t>(i % 7) + 1;
      state.lastReview = addDays(TODAY, -static_cast<std::int64_t>(i % 365));
      state.nextReview = addDays(*state.lastReview, state.interval);
      made.push_back(std::move(state));
    }
    return made;
  }();
  return rows;
}

VocabIDSet studiedIDs(bool studied) {
  return studied ? vocabProgress(dictionary().all(), states(), TODAY).learnedIDs : VocabIDSet{};
}

void BM_VocabProgress(benchmark::State& state) {
  for (auto _ : state) {
    auto progress = vocabProgress(dictionary().all(), states(), TODAY);
    benchmark::DoNotOptimize(progress);
  }
  state.counters["entries"] = static_cast<double>(dictionary().all().size());
  state.counters["states"] = static_cast<double>(states().size());
}
BENCHMARK(BM_VocabProgress)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// Peer: the recall probabilities alone (the scheduling core's recallsNow), the floor of
// the snapshot's A.
void BM_RecallsNow(benchmark::State& state) {
  std::vector<const ReviewState*> rows;
  for (const ReviewState& row : states()) rows.push_back(&row);
  for (auto _ : state) {
    auto probabilities = recallsNow(rows, TODAY);
    benchmark::DoNotOptimize(probabilities);
  }
}
BENCHMARK(BM_RecallsNow)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_VocabMeasurableLevels(benchmark::State& state) {
  const VocabIDSet studied = studiedIDs(state.range(0) != 0);
  for (auto _ : state) {
    auto measurable = vocabMeasurableLevels(dictionary().all(), quizIndex(), studied);
    benchmark::DoNotOptimize(measurable);
  }
}
BENCHMARK(BM_VocabMeasurableLevels)->ArgName("studied")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

void BM_VocabSample(benchmark::State& state) {
  const VocabIDSet studied = studiedIDs(state.range(0) != 0);
  std::uint32_t seed = 0;
  std::size_t items = 0;
  for (auto _ : state) {
    auto sample = vocabSample(dictionary().all(), quizIndex(), studied, seed++);
    items = sample.size();
    benchmark::DoNotOptimize(sample);
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_VocabSample)->ArgName("studied")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
