// The table of review states the screens study from, kept on the main loop, and the writes
// behind it: a grade is kept at once and its row written by the store's worker without
// waiting. Other services read the table and hear of every change through `subscribe`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/day.h"
#include "engine/core/result.h"
#include "engine/core/types.h"
#include "engine/platform/worker.h"
#include "engine/store/progress_store.h"

namespace tesmel::app {

// The save-error banner's text for grades that could not be written, by the store's cause.
inline constexpr std::string_view GRADE_SAVE_FAILED = "採点を保存できませんでした。空き容量を確認してください。";
inline constexpr std::string_view GRADE_SAVE_READ_ONLY =
    "採点を保存できませんでした。進捗のファイルに書き込めません（読み取り専用か、権限がありません）。";
inline constexpr std::string_view GRADE_SAVE_OTHER = "採点を保存できませんでした。";

// The grades kept on the main loop whose writes failed and wait to be written again.
struct SaveStatus {
  int unsaved = 0;
  std::string message;  // the banner's text while `unsaved` > 0; empty otherwise
};

// Shows a failure that would lose the learner's work in the save-error banner.
using ReportSaveError = std::function<void(std::string_view message)>;
using Clock = std::function<core::Moment()>;

// The progress store with the worker its calls run on: shared by the services that write.
struct StoreAccess {
  std::shared_ptr<store::ProgressStore> progress;  // shared with the jobs that use it
  platform::Post post;
};

class ProgressTable {
 public:
  // What changed: one word's state (a grade or a restore), the whole table (a reset, a
  // re-read after sync), or the grades waiting to be written (saveStatus).
  enum class Change { state, table, saved };
  using Listener = std::function<void(Change)>;

  ProgressTable(StoreAccess store, std::vector<core::ReviewState> states, Clock clock);
  ProgressTable(const ProgressTable&) = delete;
  ProgressTable& operator=(const ProgressTable&) = delete;

  // The list handed to the screens, rebuilt at each change: stored states in word-id
  // order, then words first graded in this run in the order graded.
  std::span<const core::ReviewState> states() const { return states_; }
  // The word's state, or null when the table holds none.
  const core::ReviewState* find(std::string_view wordID) const;
  // The word's state in the table or, for a word without one, a new state due today. The
  // new state joins neither the table nor the store: the table holds only what was graded,
  // so the screens count no word that was merely shown. Calls on one day give equal states.
  core::ReviewState stateFor(std::string_view wordID) const;
  // The table holds a state for the word with at least one repetition; creates nothing.
  bool hasStudied(std::string_view wordID) const;
  // Keeps a graded (or restored) state and writes that one row without waiting, together
  // with the grades still waiting after a failed write, in the order they were made. A
  // failed write keeps its grade waiting and says so through saveStatus (Change::saved).
  void onGraded(core::ReviewState state);
  // Writes the grades still waiting, if any and none is being written. A grade written
  // again after a failed write takes the time of that write as its updatedAt: a sync pass
  // may have run since, and the next one sends only what changed after it.
  void retryUnsaved();
  SaveStatus saveStatus() const;
  // Before the process ends: tries the grades still waiting once more, and gives `done`
  // what still waits once every write asked so far has finished.
  void finishWrites(std::function<void(SaveStatus)> done);

  // Deletes every review state and the vocabulary records, then re-reads the progress
  // into the table. Settings stay; grades still waiting are given up with the rest. `done` gets the failure, if any step failed.
  void resetProgress(std::function<void(Status)> done);
  // Re-reads every stored state into the table (after a sync pass wrote to the store). A
  // grade whose write has not finished yet keeps its place in the table. `done` gets the
  // failure of the read, which leaves the table as it was.
  void reloadProgress(std::function<void(Status)> done);
  // Blocks the calling worker thread until every write posted before the call has landed
  // (the store's `Post` must take jobs from that thread). Never call it on the main loop.
  void awaitWrites() const;

  // Today, by the table's clock.
  core::DayKey todayKey() const;
  core::Moment now() const { return clock_(); }

  // `listener` hears of every change from now on, on the main loop, after it happened.
  void subscribe(Listener listener) { listeners_.push_back(std::move(listener)); }

 private:
  void rebuildList();
  void changed(Change change);
  // Replaces the table with stored states, listed in word-id order, keeping the newer state
  // of every word whose write is not yet confirmed.
  void replaceTable(std::vector<core::ReviewState> stored);
  // Puts a state into the table; a word new to the table joins the end of the list order.
  void keep(core::ReviewState state);
  // Writes the table's states of `ids` in one transaction, in that order.
  void write(std::vector<std::string> ids);

  StoreAccess store_;
  std::map<std::string, core::ReviewState, std::less<>> table_;
  // The list's order: stored states by word id, then words in the order they joined the table.
  std::vector<std::string> order_;
  // Words whose newest state the store may not hold yet, in the order of their latest
  // grade: being written, or waiting after a failed write. A re-read must not replace them.
  struct Unsaved {
    std::string id;
    std::uint64_t grade;  // the latest grade's number: a write confirms only the grade it carried
    bool writing;
    bool failed;  // a write of it failed: shown as unsaved until one succeeds
  };
  std::vector<Unsaved> unsaved_;
  std::uint64_t grades_ = 0;
  std::string failureMessage_;  // the last failed write's banner text
  std::vector<core::ReviewState> states_;
  std::vector<Listener> listeners_;
  Clock clock_;
};

}  // namespace tesmel::app
