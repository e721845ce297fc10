/*
 * Builds the shell's services over one dictionary, one progress table and one store access, and
 * gathers every tab's commands into one list. Each command reaches its service through a getter
 * that asks for the current shell on each call, so the list can be built before any shell exists
 * and yields null while there is none.
 */
#include "engine/app/shell.h"

#include <memory>
#include <utility>

#include "engine/app/knowledge_commands.h"
#include "engine/app/progress_commands.h"
#include "engine/app/record_commands.h"
#include "engine/app/review_commands.h"
#include "engine/app/settings_commands.h"
#include "engine/app/today_commands.h"
#include "engine/app/vocab_commands.h"
#include "engine/app/words_commands.h"

namespace tesmel::app {

// Later services keep references to words_, table_, settings_ and knowledge_, so those members
// must be built first; members are initialized in declaration order, not in the order written
// here.
Shell::Shell(core::WordStore words, store::ProgressStore progress, std::vector<core::ReviewState> states,
             platform::Post post, ReportSaveError reportSaveError, Clock clock)
    : words_(std::move(words)),
      store_{std::make_shared<store::ProgressStore>(std::move(progress)), post},
      table_(store_, std::move(states), std::move(clock)),
      settings_(store_, std::move(reportSaveError)),
      knowledge_(words_, std::move(post)),
      review_(words_, table_, knowledge_, settings_),
      today_(words_, table_, settings_),
      wordPages_(words_, table_, knowledge_),
      record_(words_, table_),
      vocab_(words_, table_, store_, knowledge_) {
  vocab_.loadRecords();
}

std::vector<NamedHandler> shellCommands(std::function<Shell*()> shell) {
  // Each service's getter: null while the shell is.
  auto of = [shell]<class Service>(Service& (Shell::*member)()) -> ServiceOf<Service> {
    return [shell, member]() -> Service* {
      Shell* current = shell();
      return current ? &(current->*member)() : nullptr;
    };
  };
  std::vector<NamedHandler> commands;
  // Commands are appended in the order of the add calls below.
  auto add = [&commands](std::vector<NamedHandler> more) {
    for (auto& command : more) commands.push_back(std::move(command));
  };
  add(progressCommands(of(&Shell::table)));
  add(settingsCommands(of(&Shell::settings)));
  add(knowledgeCommands(of(&Shell::knowledge)));
  add(reviewCommands(of(&Shell::review)));
  add(todayCommands(of(&Shell::today)));
  add(wordsCommands(of(&Shell::wordPages)));
  add(recordCommands(of(&Shell::record)));
  add(vocabCommands(of(&Shell::vocab)));
  return commands;
}

}  // namespace tesmel::app
