// The Levels and Stats tabs' commands on the bridge, answered from the shell's dictionary
// and current states.
#pragma once

#include <functional>
#include <vector>

#include "engine/app/shell.h"
#include "engine/app/shell_commands.h"

namespace tesmel::app {

//   levels_list                 -> [{level, entries, studied}] for every level, ascending
//   level_words {level}         -> [{id, word, gloss, studied}] in dictionary order
//   stats_overview              -> {studied, streak, waiting, activity: [{date, count}] (30 days
//                                  to today), forecast: [{date, count}] (30 days from today),
//                                  levels: [{level, entries, studied}]}
std::vector<NamedHandler> levelsStatsCommands(std::function<Shell*()> shell);

}  // namespace tesmel::app
