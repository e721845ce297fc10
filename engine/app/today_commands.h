// The Today screen's command.
//   today_overview -> {queue, queueMinutes, dueCount, comeback, comebackBatchSize, shortQueue,
//                      shortMinutes, shortSessionSize, studied, total, levels, hasToeicTags,
//                      toeicCandidates, weak: [{id, word, level, gloss}], showsQuizIntro}
//                     for the chosen level and TOEIC mode
#pragma once

#include <vector>

#include "engine/app/command.h"
#include "engine/app/today_service.h"

namespace tesmel::app {

std::vector<NamedHandler> todayCommands(ServiceOf<TodayService> today);

}  // namespace tesmel::app
