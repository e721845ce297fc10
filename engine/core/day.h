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

// daysBetween(key, to) for many keys and one fixed `to`, as a scan of review states needs.
// The local noon of `to` is found once; a key whose local noon lies a whole number of days
// before or after it (no change of UTC offset in between, as on most days of most zones)
// is counted by the civil calendar alone, and any other key by daysBetween itself.
class DaysTo {
 public:
  explicit DaysTo(std::string_view to);
  std::int64_t from(std::string_view key) const;

 private:
  DayKey to_;
  std::int64_t noon_;       // Unix seconds of the local noon of `to`
  std::int64_t civilDay_;   // `to` as days since 1970-01-01 in the civil calendar
};

// Whole Unix seconds of a moment, rounded down.
std::int64_t nowSeconds(Moment moment);

// True when `text` has the form YYYY-MM-DD of a real calendar day.
bool isDayKey(std::string_view text);

}  // namespace tesmel::core
