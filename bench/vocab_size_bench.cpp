// Vocabulary size over two dictionaries side by side: "synthetic" (12,024 entries, made
// by make_question_data.py) and "open" (the open dictionary as the build makes it). The
// progress snapshot from 12,000 review states, the measurable levels and a sample, each
// with nothing studied and with 12,000 of the words studied; each from the entries and
// from the prepared dictionary (VocabDictionary) that the shell keeps for the run.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/registered_main.h"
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

struct DataSet {
  const char* name;
  const char* words;
};

const DataSet DATA_SETS[] = {
    {"synthetic", QUESTION_DATA "/bench-words.json"},
    {"open", OPEN_DATA "/words.json"},
};

double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

// A dictionary, its quiz index and 12,000 review states: the first 12,000 entries studied
// (every entry when there are fewer), reviewed on days spread over the last year with
// stabilities from 1 to 200 days.
struct Fixture {
  WordStore store;
  std::unique_ptr<QuizIndex> index;
  std::unique_ptr<VocabDictionary> prepared;
  std::vector<ReviewState> states;
};

const Fixture& fixture(const DataSet& data) {
  static std::map<std::string, Fixture> made;
  auto found = made.find(data.words);
  if (found != made.end()) return found->second;
  std::ifstream in(data.words, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto parsed = WordStore::parse(std::move(text));
  if (!parsed) std::abort();  // both sets are made by the build; a missing file is a broken build
  Fixture& f = made.emplace(data.words, Fixture{std::move(parsed).value(), nullptr, nullptr, {}}).first->second;
  f.index = std::make_unique<QuizIndex>(f.store.all());
  f.prepared = std::make_unique<VocabDictionary>(f.store.all());
  for (std::size_t i = 0; i < std::min(STATES, f.store.all().size()); ++i) {
    ReviewState state = newReviewState(f.store.all()[i].id, TODAY);
    state.stability = 1 + static_cast<double>(i % 200);
    state.difficulty = 1 + static_cast<double>(i % 9);
    state.interval = static_cast<std::int64_t>(i % 60) + 1;
    state.reps = static_cast<std::int64_t>(i % 7) + 1;
    state.lastReview = addDays(TODAY, -static_cast<std::int64_t>(i % 365));
    state.nextReview = addDays(*state.lastReview, state.interval);
    f.states.push_back(std::move(state));
  }
  return f;
}

VocabIDSet studiedIDs(const Fixture& f, bool studied) {
  return studied ? vocabProgress(f.store.all(), f.states, TODAY).learnedIDs : VocabIDSet{};
}

// Each benchmark takes its words either as the entries or as the prepared dictionary.
enum class Form { entries, prepared };

void prepare(benchmark::State& state, const DataSet& data) {
  const Fixture& f = fixture(data);
  for (auto _ : state) {
    VocabDictionary prepared(f.store.all());
    benchmark::DoNotOptimize(prepared);
  }
}

void progressSnapshot(benchmark::State& state, const DataSet& data, Form form) {
  const Fixture& f = fixture(data);
  for (auto _ : state) {
    auto progress = form == Form::entries ? vocabProgress(f.store.all(), f.states, TODAY)
                                          : vocabProgress(*f.prepared, f.states, TODAY);
    benchmark::DoNotOptimize(progress);
  }
  state.counters["entries"] = static_cast<double>(f.store.all().size());
  state.counters["states"] = static_cast<double>(f.states.size());
}

// Peer: the recall probabilities alone (the scheduling core's recallsNow), the floor of
// the snapshot's A.
void recallsAlone(benchmark::State& state, const DataSet& data) {
  const Fixture& f = fixture(data);
  std::vector<const ReviewState*> rows;
  for (const ReviewState& row : f.states) rows.push_back(&row);
  for (auto _ : state) {
    auto probabilities = recallsNow(rows, TODAY);
    benchmark::DoNotOptimize(probabilities);
  }
}

void measurableLevels(benchmark::State& state, const DataSet& data, Form form, bool studied) {
  const Fixture& f = fixture(data);
  const VocabIDSet ids = studiedIDs(f, studied);
  for (auto _ : state) {
    auto measurable = form == Form::entries ? vocabMeasurableLevels(f.store.all(), *f.index, ids)
                                            : vocabMeasurableLevels(*f.prepared, *f.index, ids);
    benchmark::DoNotOptimize(measurable);
  }
}

void sample(benchmark::State& state, const DataSet& data, Form form, bool studied) {
  const Fixture& f = fixture(data);
  const VocabIDSet ids = studiedIDs(f, studied);
  std::uint32_t seed = 0;
  std::size_t items = 0;
  for (auto _ : state) {
    auto drawn = form == Form::entries ? vocabSample(f.store.all(), *f.index, ids, seed)
                                       : vocabSample(*f.prepared, *f.index, ids, seed);
    ++seed;
    items = drawn.size();
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["items"] = static_cast<double>(items);
}

void registerAll() {
  const auto add = [](const std::string& name, auto body) {
    // Wall time: the snapshot and the sample spread their work over a few threads.
    benchmark::RegisterBenchmark(name.c_str(), body)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", fastest);
  };
  for (const DataSet& data : DATA_SETS) {
    const std::string set = std::string("/") + data.name;
    add("BM_VocabDictionary" + set, [&data](benchmark::State& s) { prepare(s, data); });
    add("BM_RecallsNow" + set, [&data](benchmark::State& s) { recallsAlone(s, data); });
    for (const Form form : {Form::entries, Form::prepared}) {
      const std::string tail = set + (form == Form::entries ? "" : "/prepared");
      add("BM_VocabProgress" + tail, [&data, form](benchmark::State& s) { progressSnapshot(s, data, form); });
      for (const bool studied : {false, true}) {
        const std::string with = tail + (studied ? "/studied:1" : "/studied:0");
        add("BM_VocabMeasurableLevels" + with,
            [&data, form, studied](benchmark::State& s) { measurableLevels(s, data, form, studied); });
        add("BM_VocabSample" + with, [&data, form, studied](benchmark::State& s) { sample(s, data, form, studied); });
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return runRegistered(argc, argv, registerAll); }
