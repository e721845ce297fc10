// What the Levels and Stats tabs show, computed from the dictionary and the progress table
// on each request: the screens never walk the states themselves.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/app/progress_table.h"
#include "engine/core/stats.h"
#include "engine/core/types.h"
#include "engine/core/words.h"

namespace tesmel::app {

// Days covered by the activity and forecast charts.
inline constexpr std::int64_t STATS_DAYS = 30;

// A level of the dictionary: its number of entries and how many of them have a review state.
struct LevelProgress {
  int level = 0;
  std::int64_t entries = 0;
  std::int64_t studied = 0;

  bool operator==(const LevelProgress&) const = default;
};

// Every level of the dictionary, ascending.
std::vector<LevelProgress> levelProgress(const core::WordStore& words, std::span<const core::ReviewState> states);

// A word of a level's list: studied when a review state exists for it.
struct LevelWord {
  const core::Word* word = nullptr;
  bool studied = false;
};

// The words of `level` in dictionary order; empty for a level the dictionary lacks.
std::vector<LevelWord> levelWords(const core::WordStore& words, std::span<const core::ReviewState> states, int level);

// Everything the Stats tab shows except the vocabulary-size card.
struct StatsView {
  std::int64_t studied = 0;  // review states
  std::int64_t streak = 0;
  std::int64_t waiting = 0;  // due before today
  std::vector<core::DayCount> activity;
  std::vector<core::DayCount> forecast;
  std::vector<LevelProgress> levels;
};

StatsView statsView(const core::WordStore& words, std::span<const core::ReviewState> states, std::string_view today);

// The Levels and Stats tabs' service: a view of the table, holding nothing of its own.
class RecordService {
 public:
  RecordService(const core::WordStore& words, const ProgressTable& table) : words_(words), table_(table) {}

  std::vector<LevelProgress> levels() const { return levelProgress(words_, table_.states()); }
  std::vector<LevelWord> words(int level) const { return levelWords(words_, table_.states(), level); }
  StatsView stats() const { return statsView(words_, table_.states(), table_.todayKey()); }

 private:
  const core::WordStore& words_;
  const ProgressTable& table_;
};

}  // namespace tesmel::app
