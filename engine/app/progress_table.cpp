#include "engine/app/progress_table.h"

#include <algorithm>
#include <future>
#include <optional>
#include <utility>

#include "engine/store/settings.h"
#include "engine/store/store_cause.h"

namespace tesmel::app {

namespace {

std::string_view gradeFailureText(const Error& failure) {
  switch (store::storeCauseOf(failure)) {
    case store::StoreCause::noSpace: return GRADE_SAVE_FAILED;
    case store::StoreCause::noPermission: return GRADE_SAVE_READ_ONLY;
    default: return GRADE_SAVE_OTHER;
  }
}

}  // namespace

ProgressTable::ProgressTable(StoreAccess store, std::vector<core::ReviewState> states, Clock clock)
    : store_(std::move(store)), clock_(std::move(clock)) {
  replaceTable(std::move(states));
}

void ProgressTable::replaceTable(std::vector<core::ReviewState> stored) {
  // Writes finish in the order they were posted, so a write still unconfirmed here was
  // posted after the read and the read cannot have seen it: its newer state stays.
  std::vector<core::ReviewState> unconfirmed;
  for (const Unsaved& entry : unsaved_) {
    if (auto kept = table_.find(entry.id); kept != table_.end()) unconfirmed.push_back(kept->second);
  }
  table_.clear();
  order_.clear();
  for (auto& state : stored) keep(std::move(state));
  // Stored states in word-id order, whatever order the store gave them in.
  std::sort(order_.begin(), order_.end());
  for (auto& state : unconfirmed) keep(std::move(state));
  rebuildList();
}

void ProgressTable::keep(core::ReviewState state) {
  TESMEL_ASSERT_MAIN_LOOP();
  auto found = table_.find(state.wordID);
  if (found != table_.end()) {
    found->second = std::move(state);
    return;
  }
  order_.push_back(state.wordID);
  std::string id = state.wordID;
  table_.emplace(std::move(id), std::move(state));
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

core::ReviewState ProgressTable::stateFor(std::string_view wordID) const {
  const core::ReviewState* found = find(wordID);
  return found ? *found : core::newReviewState(wordID, todayKey());
}

bool ProgressTable::hasStudied(std::string_view wordID) const {
  const core::ReviewState* found = find(wordID);
  return found && found->reps >= 1;
}

void ProgressTable::onGraded(core::ReviewState state) {
  std::string id = state.wordID;
  keep(std::move(state));
  rebuildList();
  // The word's latest grade goes last: the queue is written in the order grades were made.
  bool failedBefore = false;
  if (auto found = std::find_if(unsaved_.begin(), unsaved_.end(), [&id](const Unsaved& e) { return e.id == id; });
      found != unsaved_.end()) {
    failedBefore = found->failed;
    unsaved_.erase(found);
  }
  unsaved_.push_back({id, ++grades_, false, failedBefore});
  // Whatever waits after a failed write goes with it: the next grade is the first retry.
  std::vector<std::string> batch;
  for (const Unsaved& entry : unsaved_) {
    if (!entry.writing) batch.push_back(entry.id);
  }
  write(std::move(batch));
  changed(Change::state);
}

void ProgressTable::retryUnsaved() {
  std::vector<std::string> batch;
  for (const Unsaved& entry : unsaved_) {
    if (entry.failed && !entry.writing) batch.push_back(entry.id);
  }
  if (!batch.empty()) write(std::move(batch));
}

void ProgressTable::write(std::vector<std::string> ids) {
  TESMEL_ASSERT_MAIN_LOOP();
  std::vector<core::ReviewState> rows;
  std::vector<std::pair<std::string, std::uint64_t>> carried;
  const std::int64_t now = core::nowSeconds(clock_());
  bool restamped = false;
  for (auto& id : ids) {
    auto entry = std::find_if(unsaved_.begin(), unsaved_.end(), [&id](const Unsaved& e) { return e.id == id; });
    entry->writing = true;
    core::ReviewState& state = table_.find(id)->second;
    // A sync pass may have run since the failed write, and the next pass sends only what
    // changed since that one: the grade is stamped as changed when it reaches the store.
    if (entry->failed && state.updatedAt < now) {
      state.updatedAt = now;
      restamped = true;
    }
    rows.push_back(state);
    carried.emplace_back(std::move(id), entry->grade);
  }
  if (restamped) rebuildList();
  auto written = std::make_shared<Status>(success());
  store_.post([progress = store_.progress, rows = std::move(rows), written] { *written = progress->put(rows); },
              [this, written, carried = std::move(carried)] {
                const int before = saveStatus().unsaved;
                if (!*written) failureMessage_ = gradeFailureText(written->failure());
                for (const auto& [id, grade] : carried) {
                  auto entry = std::find_if(unsaved_.begin(), unsaved_.end(),
                                            [&id](const Unsaved& e) { return e.id == id; });
                  // A later grade of the word (or a reset) has taken over: its own write decides.
                  if (entry == unsaved_.end() || entry->grade != grade) continue;
                  if (*written) {
                    unsaved_.erase(entry);
                  } else {
                    entry->writing = false;
                    entry->failed = true;
                  }
                }
                if (!*written || saveStatus().unsaved != before) changed(Change::saved);
              });
}

void ProgressTable::finishWrites(std::function<void(SaveStatus)> done) {
  retryUnsaved();
  // The store's jobs run in order: this one's continuation comes after every write's.
  store_.post([] {}, [this, done = std::move(done)] { done(saveStatus()); });
}

SaveStatus ProgressTable::saveStatus() const {
  SaveStatus status;
  status.unsaved = static_cast<int>(std::count_if(unsaved_.begin(), unsaved_.end(), [](const Unsaved& e) { return e.failed; }));
  if (status.unsaved > 0) status.message = failureMessage_;
  return status;
}

void ProgressTable::resetProgress(std::function<void(Status)> done) {
  struct Outcome {
    Status status = success();
    std::optional<std::vector<core::ReviewState>> states;
  };
  auto outcome = std::make_shared<Outcome>();
  // Writes already posted land before the reset; the grades still waiting are given up.
  const bool hadUnsaved = saveStatus().unsaved > 0;
  unsaved_.clear();
  if (hadUnsaved) changed(Change::saved);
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
