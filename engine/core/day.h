// Local calendar days ("YYYY-MM-DD") in the machine's time zone (TZ), and Unix seconds.
// Days are never UTC: a Japanese evening must stay the same day on every device.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "engine/core/types.h"

namespace tesmel::core {

using Moment = std::chrono::system_clock::time_point;

// The local calendar day of a moment.
DayKey dayKey(Moment moment);

// The day `days` calendar days after `key` (negative goes back). `key` must be well formed.
DayKey addDays(std::string_view key, std::int64_t days);

// a <= b as strings, which is day order.
bool isOnOrBefore(std::string_view a, std::string_view b);

// Days from a to b (negative when b is earlier): the difference of the two local noons,
// rounded, so that a 23- or 25-hour day still counts as one.
std::int64_t daysBetween(std::string_view a, std::string_view b);

// Whole Unix seconds of a moment, rounded down.
std::int64_t nowSeconds(Moment moment);

// True when `text` has the form YYYY-MM-DD of a real calendar day.
bool isDayKey(std::string_view text);

}  // namespace tesmel::core
