// What the Today screen shows: the day's queue for the chosen level and TOEIC mode, the
// due count, the short session, the weak words, and the thresholds the screen applies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/app/progress_table.h"
#include "engine/app/settings_service.h"
#include "engine/core/scheduler.h"
#include "engine/core/words.h"

namespace tesmel::app {

class TodayService {
 public:
  TodayService(const core::WordStore& words, const ProgressTable& table, const SettingsService& settings)
      : words_(words), scheduler_(words), table_(table), settings_(settings) {}

  struct View {
    std::vector<const core::Word*> queue;
    std::int64_t dueCount = 0;
    bool comeback = false;                     // the queue is a comeback batch
    std::vector<const core::Word*> shortQueue;  // empty unless a short session is offered
    std::size_t toeicCandidates = 0;
    std::vector<const core::Word*> weak;  // at most WEAK_LIST_LIMIT, unknown ids skipped
    bool showsQuizIntro = false;
  };
  static constexpr std::size_t WEAK_LIST_LIMIT = 8;
  View today() const;

  const core::WordStore& words() const { return words_; }
  std::size_t studied() const { return table_.states().size(); }

 private:
  const core::WordStore& words_;
  core::ReviewScheduler scheduler_;
  const ProgressTable& table_;
  const SettingsService& settings_;
};

}  // namespace tesmel::app
