// Questions: building the meaning-quiz index, making a question for every word, and
// reading the relations file, over synthetic data of the shipped sizes (see
// make_question_data.py). The parse of the same JSON alone runs beside the relations
// reading as its floor.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "engine/core/quiz.h"
#include "engine/core/relations.h"
#include "engine/core/words.h"

namespace {

using namespace tesmel::core;

// The machine is shared: with --benchmark_repetitions, the fastest run is the figure least
// disturbed by other work, reported beside the mean and median.
double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

std::string readText(const std::string& name) {
  std::ifstream in(std::string(QUESTION_DATA) + "/" + name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) std::abort();  // the data is made by the build; a missing file is a broken build
  return text;
}

const WordStore& dictionary() {
  static const WordStore store = [] {
    auto parsed = WordStore::parse(readText("bench-words.json"));
    if (!parsed) std::abort();
    return std::move(parsed).value();
  }();
  return store;
}

// Beside the index: reading the same dictionary file, which always comes first.
void BM_DictionaryParse(benchmark::State& state) {
  const std::string text = readText("bench-words.json");
  for (auto _ : state) {
    auto store = WordStore::parse(text);
    benchmark::DoNotOptimize(store);
  }
}
BENCHMARK(BM_DictionaryParse)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_QuizIndexBuild(benchmark::State& state) {
  const WordStore& store = dictionary();
  for (auto _ : state) {
    QuizIndex index(store.all());
    benchmark::DoNotOptimize(index);
  }
  state.counters["entries"] = static_cast<double>(store.all().size());
}
BENCHMARK(BM_QuizIndexBuild)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// One iteration asks every word once with the seed of count 1; "per_question" is the mean.
void BM_QuestionEveryWord(benchmark::State& state) {
  const WordStore& store = dictionary();
  const QuizIndex index(store.all());
  std::size_t asked = 0;
  for (auto _ : state) {
    asked = 0;
    for (const Word& word : store.all()) {
      const auto question = index.question(word.id, quizSeed(word.id, 1));
      asked += question ? 1 : 0;
      benchmark::DoNotOptimize(question);
    }
  }
  const auto words = static_cast<double>(store.all().size());
  state.counters["asked"] = static_cast<double>(asked);
  state.counters["per_question"] =
      benchmark::Counter(words, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QuestionEveryWord)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_RelationsRead(benchmark::State& state) {
  const std::string text = readText("bench-relations.json");
  std::size_t entries = 0;
  for (auto _ : state) {
    auto relations = Relations::read(text);
    entries = relations ? relations->size() : 0;
    benchmark::DoNotOptimize(relations);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_RelationsRead)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// The floor: the same text parsed to a DOM with nothing built from it.
void BM_RelationsJsonOnly(benchmark::State& state) {
  const std::string text = readText("bench-relations.json");
  simdjson::dom::parser parser;
  for (auto _ : state) {
    const simdjson::padded_string padded(text);
    simdjson::dom::element root;
    benchmark::DoNotOptimize(parser.parse(padded).get(root));
  }
}
BENCHMARK(BM_RelationsJsonOnly)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
