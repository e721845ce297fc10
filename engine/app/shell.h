// The application shell's state: the dictionary, the table of review states the screens
// study from, and the settings the shell shows. It lives on the event loop; the progress
// store is touched only through `Post`, so no write holds up the window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/advanced_rules.h"
#include "engine/core/day.h"
#include "engine/core/kin.h"
#include "engine/core/quiz.h"
#include "engine/core/relations.h"
#include "engine/core/result.h"
#include "engine/core/scheduler.h"
#include "engine/core/types.h"
#include "engine/core/words.h"
#include "engine/store/progress_store.h"
#include "engine/store/settings.h"

namespace tesmel::app {

inline constexpr std::string_view GRADE_SAVE_FAILED = "採点を保存できませんでした。空き容量を確認してください。";
inline constexpr std::string_view SETTING_SAVE_FAILED = "設定を保存できませんでした。";

// The settings the shell keeps, each at its value before anything is read.
struct ShellSettings {
  double speechRate = store::DEFAULT_RATE;
  int selectedLevel = 3;
  bool sectionsExpandedByDefault = true;
  std::string toeicMode = "off";
  bool quizEnabled = false;
  // True until read, so that the introduction card cannot flash up before it is known.
  bool quizIntroShown = true;
};

// The settings a screen changes without hearing of a failed write.
enum class SilentSetting { speechRate, selectedLevel, toeicMode, sectionsExpandedByDefault };

class Shell {
 public:
  // Runs `work` away from the event loop (one job at a time, in order), then `then` back
  // on the event loop.
  using Post = std::function<void(std::function<void()> work, std::function<void()> then)>;
  // Shows a failure that would lose the learner's work in the save-error banner.
  using ReportSaveError = std::function<void(std::string_view message)>;
  using Clock = std::function<core::Moment()>;

  Shell(core::WordStore words, store::ProgressStore progress, std::vector<core::ReviewState> states, Post post,
        ReportSaveError reportSaveError, Clock clock);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const core::WordStore& words() const { return words_; }
  // The list handed to the screens, rebuilt from the state table at each grade: stored
  // states in word-id order, then words first graded in this run in the order graded.
  std::span<const core::ReviewState> states() const { return states_; }
  const ShellSettings& settings() const { return settings_; }

  // The word's state in the table or, for a word without one, a new state due today. The
  // new state joins neither the table nor the store: the table holds only what was graded,
  // so the screens count no word that was merely shown. Calls on one day give equal states.
  core::ReviewState stateFor(std::string_view wordID) const;
  // The table holds a state for the word with at least one repetition; creates nothing.
  bool hasStudied(std::string_view wordID) const;
  // Keeps a graded (or restored) state and writes that one row without waiting; a failed
  // write is reported with GRADE_SAVE_FAILED.
  void onGraded(core::ReviewState state);
  // Grades the word's live record (applyRating with today and the current second), keeps
  // and writes it as onGraded does, and gives the record as it was before the grade: the
  // snapshot an undo puts back. The copy is taken before anything changes the record.
  core::ReviewState grade(std::string_view wordID, core::Rating rating);
  // Puts a snapshot back, stamped with the current second: under last-writer-wins sync the
  // snapshot's own stamp would lose against the grade already sent.
  void restore(core::ReviewState snapshot);
  // The intervals each grade would give the word today; what grade() then gives.
  std::array<std::int64_t, 4> previewIntervals(std::string_view wordID) const;
  // The form a review shows the word in now (null: self-grading), from the four-choice
  // setting, the question material built so far and the word's record.
  std::optional<core::ReviewCard> reviewCard(std::string_view wordID, bool backSeen);

  // Up to `limit` due words of the current states in rescue order, none of `served`.
  std::vector<const core::Word*> nextBatch(std::span<const std::string_view> served, std::int64_t limit) const;

  // Reads the settings in order, each with its default, and applies them; then `done`.
  void loadSettings(std::function<void()> done);
  // Sets the four-choice check and writes it; switching it on also marks the introduction
  // as shown. A failed write is reported with SETTING_SAVE_FAILED.
  void setQuizEnabled(bool enabled);
  // Marks the introduction card as shown (nothing when it already is).
  void markQuizIntroShown();
  // Sets a silent setting at once and writes it; a failed write is not reported. Fails,
  // changing nothing, when the value is not one the setting can take.
  Status setSilent(SilentSetting setting, const store::MetaValue& value);

  // Where the relations file comes from; read on the store's worker at the first need.
  // Without a source the relations are empty.
  using RelationsSource = std::function<core::Relations()>;
  void setRelationsSource(RelationsSource source) { relationsSource_ = std::move(source); }
  // Calls `then` once the relations are in: at once when they are, otherwise after the one
  // read that every caller shares.
  void withRelations(std::function<void()> then);
  // The relations, or null until read.
  const core::Relations* relations() const { return relations_.get(); }
  // The word's family from the current state table; null until the relations are in, or
  // when the word has none.
  std::optional<core::KinTree> kinFor(std::string_view wordID) const;

  // Builds the meaning-quiz index over every entry away from the event loop, once; `then`
  // runs when it exists. Until then `quizIndex()` is null and sessions grade by themselves.
  void prepareQuizIndex(std::function<void()> then);
  const core::QuizIndex* quizIndex() const { return quizIndex_.get(); }

  // The day's queue, due count and the rest of what the Today screen shows, for the chosen
  // level and TOEIC mode.
  struct TodayView {
    std::vector<const core::Word*> queue;
    std::int64_t dueCount = 0;
    std::vector<const core::Word*> shortQueue;  // empty unless a short session is offered
    std::size_t toeicCandidates = 0;
    std::vector<const core::Word*> weak;  // at most WEAK_LIST_LIMIT, unknown ids skipped
    bool showsQuizIntro = false;
  };
  static constexpr std::size_t WEAK_LIST_LIMIT = 8;
  TodayView today() const;

  // Deletes every review state and the vocabulary records, then re-reads the progress
  // into the table. Settings stay. `done` gets the failure, if any step failed.
  void resetProgress(std::function<void(Status)> done);
  // Re-reads every stored state into the table (after a sync pass wrote to the store). A
  // grade whose write has not finished yet keeps its place in the table. `done` gets the
  // failure of the read, which leaves the table as it was.
  void reloadProgress(std::function<void(Status)> done);
  // Blocks the calling worker thread until every write posted before the call has landed
  // (`Post` must take jobs from that thread). Never call it on the event loop.
  void awaitWrites() const;

 private:
  void rebuildList();
  // Replaces the table with stored states, listed in word-id order, keeping the newer state
  // of every word whose write is not yet confirmed.
  void replaceTable(std::vector<core::ReviewState> stored);
  // Puts a state into the table; a word new to the table joins the end of the list order.
  void keep(core::ReviewState state);
  void writeSetting(const store::SettingKey& key, store::MetaValue value, bool reported);
  core::DayKey todayKey() const;
  // Runs the callbacks waiting for a lazily built piece, emptying the list first.
  static void runWaiting(std::vector<std::function<void()>>& waiting);

  core::WordStore words_;
  core::ReviewScheduler scheduler_;  // refers to words_
  std::shared_ptr<store::ProgressStore> progress_;  // shared with the jobs that use it
  std::map<std::string, core::ReviewState, std::less<>> table_;
  // The list's order: stored states by word id, then words in the order they joined the table.
  std::vector<std::string> order_;
  // Words whose grade is written but not yet confirmed, with the number of writes: the
  // store does not hold their newest state yet, so a re-read must not replace it.
  std::map<std::string, int, std::less<>> unsaved_;
  std::vector<core::ReviewState> states_;
  ShellSettings settings_;
  RelationsSource relationsSource_;
  std::shared_ptr<const core::Relations> relations_;
  std::vector<std::function<void()>> relationsWaiting_;  // non-empty while the read runs
  std::shared_ptr<const core::QuizIndex> quizIndex_;
  std::vector<std::function<void()>> quizIndexWaiting_;
  Post post_;
  ReportSaveError reportSaveError_;
  Clock clock_;
};

}  // namespace tesmel::app
