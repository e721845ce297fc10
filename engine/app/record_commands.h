// The Levels and Stats tabs' commands.
//   levels_list          -> [{level, entries, studied}] for every level, ascending
//   level_words {level}  -> [{id, word, gloss, studied}] in dictionary order; [] for a level
//                           the dictionary lacks
//   stats_overview       -> {studied, streak, waiting, activity: [{date, count}] (30 days to
//                           today), forecast: [{date, count}] (30 days from today),
//                           levels: [{level, entries, studied}]}
#pragma once

#include <vector>

#include "engine/app/command.h"
#include "engine/app/record_service.h"

namespace tesmel::app {

std::vector<NamedHandler> recordCommands(ServiceOf<RecordService> record);

}  // namespace tesmel::app
