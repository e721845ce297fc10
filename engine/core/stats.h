// Study statistics that follow from the current review states alone: a state keeps only
// its last review, so past days count words last reviewed then, not reviews made.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/types.h"
#include "engine/core/words.h"

namespace tesmel::core {

struct DayCount {
  DayKey date;
  std::int64_t count = 0;

  bool operator==(const DayCount&) const = default;
};

// For each of the `days` days ending today, oldest first: states last reviewed that day.
std::vector<DayCount> activity(std::span<const ReviewState> states, std::int64_t days, std::string_view today);

// For each of the `days` days starting today: states next due that day. Earlier due days
// are left to overdueCount.
std::vector<DayCount> forecast(std::span<const ReviewState> states, std::int64_t days, std::string_view today);

// States due strictly before today.
std::int64_t overdueCount(std::span<const ReviewState> states, std::string_view today);

// Consecutive days with a last review, counted back from today, or from yesterday when
// today has none yet (not having studied yet today never breaks a streak).
std::int64_t streak(std::span<const ReviewState> states, std::string_view today);

// Level -> number of states of dictionary words of that level; levels without states absent.
std::map<int, std::int64_t> studiedByLevel(std::span<const ReviewState> states, const WordStore& words);

}  // namespace tesmel::core
