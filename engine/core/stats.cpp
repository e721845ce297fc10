/*
 * Works out per-day counts, the overdue count, the streak and per-level totals from review states
 * alone. activity and forecast both build a DayRange of consecutive day keys with a lookup from
 * day to slot, then count each state's lastReview or nextReview day, ignoring days outside the
 * range. streak gathers the set of last-review days and walks back one day at a time.
 */
#include "engine/core/stats.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/day.h"

namespace tesmel::core {
namespace {

// `days` consecutive days from `first`, with a lookup from day to position.
struct DayRange {
  std::vector<DayCount> counts;
  std::unordered_map<std::string_view, std::size_t> position;

  DayRange(std::string_view first, std::int64_t days) {
    counts.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, days)));
    for (std::int64_t i = 0; i < days; ++i) counts.push_back({addDays(first, i), 0});
    // Positions are added only after every day has been pushed, so the views in `position` point
    // into strings that no longer move.
    for (std::size_t i = 0; i < counts.size(); ++i) position.emplace(counts[i].date, i);
  }

  void count(std::string_view day) {
    const auto found = position.find(day);
    if (found != position.end()) ++counts[found->second].count;
  }
};

}  // namespace

std::vector<DayCount> activity(std::span<const ReviewState> states, std::int64_t days, std::string_view today) {
  if (days <= 0) return {};
  // The range starts days - 1 back so that it ends with today; for example, days = 3 covers the
  // day before yesterday, yesterday and today.
  DayRange range(addDays(today, -(days - 1)), days);
  for (const ReviewState& state : states) {
    if (state.lastReview) range.count(*state.lastReview);
  }
  return std::move(range.counts);
}

std::vector<DayCount> forecast(std::span<const ReviewState> states, std::int64_t days, std::string_view today) {
  if (days <= 0) return {};
  DayRange range(today, days);
  // States due before today fall outside the range and are not counted here.
  for (const ReviewState& state : states) range.count(state.nextReview);
  return std::move(range.counts);
}

std::int64_t overdueCount(std::span<const ReviewState> states, std::string_view today) {
  // Comparing the strings works because DayKey order is day order.
  return std::count_if(states.begin(), states.end(),
                       [&](const ReviewState& state) { return std::string_view(state.nextReview) < today; });
}

std::int64_t streak(std::span<const ReviewState> states, std::string_view today) {
  std::unordered_set<std::string_view> reviewed;
  for (const ReviewState& state : states) {
    if (state.lastReview) reviewed.insert(*state.lastReview);
  }
  DayKey day(today);
  // Without a review today, the count starts from yesterday; if yesterday has none either, the
  // streak is 0.
  if (!reviewed.contains(day)) day = addDays(today, -1);
  std::int64_t run = 0;
  while (reviewed.contains(day)) {
    ++run;
    day = addDays(day, -1);
  }
  return run;
}

std::map<int, std::int64_t> studiedByLevel(std::span<const ReviewState> states, const WordStore& words) {
  std::map<int, std::int64_t> byLevel;
  for (const ReviewState& state : states) {
    // States whose id is not in the dictionary are skipped.
    if (const Word* word = words.word(state.wordID)) ++byLevel[word->level];
  }
  return byLevel;
}

}  // namespace tesmel::core
