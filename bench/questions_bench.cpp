// Questions: building the meaning-quiz index, making a question for every word, and
// reading the relations file, each over two data sets side by side: "synthetic" (the
// shipped sizes, made by make_question_data.py) and "open" (the open dictionary and its
// relations file as the build makes them). The parse of the same JSON alone runs beside
// the relations reading as its floor.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "bench/registered_main.h"
#include "engine/core/quiz.h"
#include "engine/core/relations.h"
#include "engine/core/words.h"

namespace {

using namespace tesmel::core;

// One data set: a dictionary and a relations file.
struct DataSet {
  const char* name;
  std::string words;
  std::string relations;
};

const DataSet DATA_SETS[] = {
    {"synthetic", QUESTION_DATA "/bench-words.json", QUESTION_DATA "/bench-relations.json"},
    {"open", OPEN_DATA "/words.json", OPEN_DATA "/relations.json"},
};

// The machine is shared: with --benchmark_repetitions, the fastest run is the figure least
// disturbed by other work, reported beside the mean and median.
double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) std::abort();  // both sets are made by the build; a missing file is a broken build
  return text;
}

const WordStore& dictionary(const DataSet& data) {
  static std::map<std::string, WordStore> stores;
  auto found = stores.find(data.words);
  if (found == stores.end()) {
    auto parsed = WordStore::parse(readText(data.words));
    if (!parsed) std::abort();
    found = stores.emplace(data.words, std::move(parsed).value()).first;
  }
  return found->second;
}

// Beside the index: reading the same dictionary file, which always comes first.
void dictionaryParse(benchmark::State& state, const DataSet& data) {
  const std::string text = readText(data.words);
  for (auto _ : state) {
    auto store = WordStore::parse(text);
    benchmark::DoNotOptimize(store);
  }
}

void quizIndexBuild(benchmark::State& state, const DataSet& data) {
  const WordStore& store = dictionary(data);
  for (auto _ : state) {
    QuizIndex index(store.all());
    benchmark::DoNotOptimize(index);
  }
  state.counters["entries"] = static_cast<double>(store.all().size());
}

// One iteration asks every word once with the seed of count 1; "per_question" is the mean.
void questionEveryWord(benchmark::State& state, const DataSet& data) {
  const WordStore& store = dictionary(data);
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

void relationsRead(benchmark::State& state, const DataSet& data) {
  const std::string text = readText(data.relations);
  std::size_t entries = 0;
  for (auto _ : state) {
    auto relations = Relations::read(text);
    entries = relations ? relations->size() : 0;
    benchmark::DoNotOptimize(relations);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

// The floor: the same text parsed to a DOM with nothing built from it.
void relationsJsonOnly(benchmark::State& state, const DataSet& data) {
  const std::string text = readText(data.relations);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    const simdjson::padded_string padded(text);
    simdjson::dom::element root;
    benchmark::DoNotOptimize(parser.parse(padded).get(root));
  }
}

void registerAll() {
  using Body = void (*)(benchmark::State&, const DataSet&);
  const std::pair<const char*, Body> benchmarks[] = {
      {"BM_DictionaryParse", dictionaryParse}, {"BM_QuizIndexBuild", quizIndexBuild},
      {"BM_QuestionEveryWord", questionEveryWord}, {"BM_RelationsRead", relationsRead},
      {"BM_RelationsJsonOnly", relationsJsonOnly}};
  for (const auto& [name, body] : benchmarks) {
    for (const DataSet& data : DATA_SETS) {
      benchmark::RegisterBenchmark((std::string(name) + "/" + data.name).c_str(), body, data)
          ->Unit(benchmark::kMillisecond)
          ->ComputeStatistics("min", fastest);
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return runRegistered(argc, argv, registerAll); }
