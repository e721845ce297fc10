// The application shell: the dictionary and one service per screen, built together once
// the dictionary and the progress are in, and living on the main loop. Each service holds
// its own state and has its own commands file; they meet through the progress table,
// which every service that shows progress reads and whose changes it can hear of.
//
//   ProgressTable    the review states and their writes (progress_commands)
//   SettingsService  the settings (settings_commands)
//   Knowledge        relations and quiz index, built lazily (knowledge_commands)
//   ReviewService    a session: views, answers, grades, undo, batches (review_commands)
//   TodayService     the Today screen (today_commands)
//   WordsService     entries and families (words_commands)
//   RecordService    the Levels and Stats tabs' figures (record_commands)
//   VocabService     the vocabulary-size records, figures and measurement (vocab_commands)
#pragma once

#include <functional>
#include <vector>

#include "engine/app/command.h"
#include "engine/app/knowledge.h"
#include "engine/app/progress_table.h"
#include "engine/app/record_service.h"
#include "engine/app/review_service.h"
#include "engine/app/settings_service.h"
#include "engine/app/today_service.h"
#include "engine/app/vocab_service.h"
#include "engine/app/words_service.h"
#include "engine/core/types.h"
#include "engine/core/words.h"
#include "engine/platform/worker.h"
#include "engine/store/progress_store.h"

namespace tesmel::app {

// The event that carries a save-error banner's message to the page: {"message": text}.
inline constexpr std::string_view SAVE_ERROR_EVENT = "save_error";
// The event that says how many grades wait to be written after a failed write, and why:
// saveStatusJson (progress_commands.h), sent whenever either changes.
inline constexpr std::string_view SAVE_STATUS_EVENT = "save_status";
// The event that tells the page the progress table was replaced (a reset, a re-read after
// sync): what it shows from the table must be read again. Payload null.
inline constexpr std::string_view PROGRESS_CHANGED_EVENT = "progress_changed";

class Shell {
 public:
  // `post` runs the store's calls and the lazy builds away from the main loop, in order.
  Shell(core::WordStore words, store::ProgressStore progress, std::vector<core::ReviewState> states,
        platform::Post post, ReportSaveError reportSaveError, Clock clock);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const core::WordStore& words() const { return words_; }
  ProgressTable& table() { return table_; }
  const ProgressTable& table() const { return table_; }
  SettingsService& settings() { return settings_; }
  Knowledge& knowledge() { return knowledge_; }
  ReviewService& review() { return review_; }
  TodayService& today() { return today_; }
  WordsService& wordPages() { return wordPages_; }
  RecordService& record() { return record_; }
  VocabService& vocab() { return vocab_; }

 private:
  core::WordStore words_;
  StoreAccess store_;  // one connection, one worker: the table's and the settings' writes stay in order
  ProgressTable table_;
  SettingsService settings_;
  Knowledge knowledge_;
  ReviewService review_;
  TodayService today_;
  WordsService wordPages_;
  RecordService record_;
  VocabService vocab_;
};

// Every service's commands, answered once `shell()` is there and refused (busy) before.
std::vector<NamedHandler> shellCommands(std::function<Shell*()> shell);

}  // namespace tesmel::app
