#include "engine/app/progress_table.h"

#include <algorithm>
#include <future>
#include <optional>
#include <utility>

#include "engine/store/settings.h"

namespace tesmel::app {

ProgressTable::ProgressTable(StoreAccess store, std::vector<core::ReviewState> states, ReportSaveError reportSaveError,
                             Clock clock)
    : store_(std::move(store)), reportSaveError_(std::move(reportSaveError)), clock_(std::move(clock)) {
  replaceTable(std::move(states));
}

void ProgressTable::replaceTable(std::vector<core::ReviewState> stored) {
  // Writes finish in the order they were posted, so a write still unconfirmed here was
  // posted after the read and the read cannot have seen it: its newer state stays.
  std::vector<core::ReviewState> unconfirmed;
  for (const auto& [id, count] : unsaved_) {
    if (auto kept = table_.find(id); kept != table_.end()) unconfirmed.push_back(kept->second);
  }
  table_.clear();
  order_.clear();
  for (auto& state : stored) keep(std::move(state));
  // Stored states in word-id order, whatever order the store gave them in.
  std::sort(order_.begin(), order_.end());
  for (auto& state : unconfirmed) keep(std::move(state));
  rebuildList();
}

core::ReviewState& ProgressTable::keep(core::ReviewState state) {
  TESMEL_ASSERT_MAIN_LOOP();
  auto found = table_.find(state.wordID);
  if (found != table_.end()) {
    found->second = std::move(state);
    return found->second;
  }
  order_.push_back(state.wordID);
  std::string id = state.wordID;
  return table_.emplace(std::move(id), std::move(state)).first->second;
}

core::DayKey ProgressTable::todayKey() const { return core::dayKey(clock_()); }

void ProgressTable::rebuildList() {
  states_.clear();
  states_.reserve(order_.size());
  for (const auto& id : order_) states_.push_back(table_.find(id)->second);
}

void ProgressTable::changed(Change change) {
  for (const auto& listener : listeners_) listener(change);
}

const core::ReviewState* ProgressTable::find(std::string_view wordID) const {
  auto found = table_.find(wordID);
  return found == table_.end() ? nullptr : &found->second;
}

const core::ReviewState& ProgressTable::stateFor(std::string_view wordID) {
  if (const core::ReviewState* found = find(wordID)) return *found;
  return keep(core::newReviewState(wordID, todayKey()));
}

bool ProgressTable::hasStudied(std::string_view wordID) const {
  const core::ReviewState* found = find(wordID);
  return found && found->reps >= 1;
}

void ProgressTable::onGraded(core::ReviewState state) {
  std::string id = state.wordID;
  ++unsaved_[id];
  keep(state);
  rebuildList();
  auto written = std::make_shared<Status>(success());
  store_.post([progress = store_.progress, state = std::move(state), written] { *written = progress->put({&state, 1}); },
              [this, written, id = std::move(id)] {
                if (auto count = unsaved_.find(id); count != unsaved_.end() && --count->second == 0) unsaved_.erase(count);
                if (!*written) reportSaveError_(GRADE_SAVE_FAILED);
              });
  changed(Change::state);
}

void ProgressTable::resetProgress(std::function<void(Status)> done) {
  struct Outcome {
    Status status = success();
    std::optional<std::vector<core::ReviewState>> states;
  };
  auto outcome = std::make_shared<Outcome>();
  store_.post(
      [progress = store_.progress, outcome] {
        Status cleared = progress->clear();
        Status removed = cleared ? progress->removeMeta(store::VOCAB_RECORDS_KEY.name) : cleared;
        // Re-read whatever happened: after a failed step the table must still show the store.
        auto states = progress->all();
        if (states) outcome->states = std::move(*states);
        outcome->status = !removed ? removed : states ? success() : Status(states.failure());
      },
      [this, outcome, done = std::move(done)] {
        if (outcome->states) {
          replaceTable(std::move(*outcome->states));
          changed(Change::table);
        }
        done(outcome->status);
      });
}

void ProgressTable::reloadProgress(std::function<void(Status)> done) {
  auto read = std::make_shared<std::optional<Result<std::vector<core::ReviewState>>>>();
  store_.post([progress = store_.progress, read] { read->emplace(progress->all()); },
              [this, read, done = std::move(done)] {
                Result<std::vector<core::ReviewState>>& states = **read;
                if (!states) return done(states.failure());
                replaceTable(std::move(*states));
                changed(Change::table);
                done(success());
              });
}

void ProgressTable::awaitWrites() const {
  assert(!platform::onMainLoop());
  // The store's jobs run one at a time in order: once this one runs, those before it ran.
  auto landed = std::make_shared<std::promise<void>>();
  std::future<void> done = landed->get_future();
  store_.post([landed] { landed->set_value(); }, [] {});
  done.wait();
}

}  // namespace tesmel::app
