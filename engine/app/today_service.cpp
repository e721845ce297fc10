/*
 * Builds the Today view from one read of the progress states, today's day key and the settings,
 * using the scheduler for the queues and counts.
 */
#include "engine/app/today_service.h"

#include <span>

#include "engine/core/comeback.h"
#include "engine/core/quiz_rules.h"
#include "engine/core/short_session.h"

namespace tesmel::app {

TodayService::View TodayService::today() const {
  const core::DayKey day = table_.todayKey();
  const auto states = table_.states();
  const ShellSettings& settings = settings_.settings();
  // A stored mode name that is not recognised behaves as TOEIC off.
  const auto mode = core::toeicModeNamed(settings.toeicMode).value_or(core::ToeicMode::off);
  const int level = settings.selectedLevel;
  View view;
  // A one-element span over the selected level, so the queue covers only that level.
  view.queue = scheduler_.buildQueue(states, std::span<const int>(&level, 1), core::WordOrder::sequential, mode, day);
  view.dueCount = scheduler_.dueCount(states, day);
  view.comeback = core::isComeback(view.dueCount);
  if (core::offersShortSession(view.dueCount)) {
    view.shortQueue = scheduler_.dueBatch(states, core::SHORT_SESSION_SIZE, {}, day);
  }
  // When the mode has no bands, toeicCandidates stays 0.
  if (auto bands = core::toeicBands(mode)) {
    view.toeicCandidates = words_.toeicWords(*bands, scheduler_.permittedLevels()).size();
  }
  for (const auto& state : states) {
    // States are walked in table order until 8 weak words are kept. A weak state whose word id is
    // missing from the dictionary is skipped and does not count toward the 8.
    if (view.weak.size() == WEAK_LIST_LIMIT) break;
    if (!core::isWeak(state)) continue;
    if (const core::Word* entry = words_.word(state.wordID)) view.weak.push_back(entry);
  }
  view.showsQuizIntro = core::showsQuizIntro(settings.quizEnabled, settings.quizIntroShown, core::studiedCount(states));
  return view;
}

}  // namespace tesmel::app
