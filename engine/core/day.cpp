#include "engine/core/day.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace tesmel::core {
namespace {

struct Civil {
  int year;
  int month;
  int day;
};

int digits(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

Civil civilOf(std::string_view key) {
  return {digits(key, 0, 4), digits(key, 5, 2), digits(key, 8, 2)};
}

DayKey format(const std::tm& tm) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buffer;
}

std::tm localTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian), for months 1 to 12.
std::int64_t civilDays(Civil c) {
  const std::int64_t year = c.year - (c.month <= 2 ? 1 : 0);
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (c.month + (c.month > 2 ? -3 : 9)) + 2) / 5 + c.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// Local noon of a civil date, letting mktime carry over month and year ends.
std::time_t localNoon(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  std::tm wanted = tm;
  const std::time_t noon = std::mktime(&tm);
  if (noon == -1) return noon;
  // A noon the zone skipped (a whole day dropped at a date-line move) is read with the
  // offset in force before the change. mktime alone guesses from the offset it saw last,
  // so the same call could land on the day before and a day-by-day walk never ends.
  std::tm shown = localTime(noon);
  const Civil got{shown.tm_year + 1900, shown.tm_mon + 1, shown.tm_mday};
  if (month < 1 || month > 12 || (shown.tm_hour == 12 && civilDays(got) == civilDays({year, month, day}))) return noon;
  wanted.tm_mday -= 1;
  const std::time_t before = std::mktime(&wanted);
  if (before == -1) return noon;
  shown = localTime(before);
  return shown.tm_hour == 12 ? before + 86400 : noon;
}

}  // namespace

DayKey dayKey(Moment moment) {
  return format(localTime(static_cast<std::time_t>(nowSeconds(moment))));
}

DayKey addDays(std::string_view key, std::int64_t days) {
  const Civil c = civilOf(key);
  return format(localTime(localNoon(c.year, c.month, c.day + static_cast<int>(days))));
}

bool isOnOrBefore(std::string_view a, std::string_view b) { return a <= b; }

std::int64_t daysBetween(std::string_view a, std::string_view b) {
  const Civil ca = civilOf(a);
  const Civil cb = civilOf(b);
  const double seconds = std::difftime(localNoon(cb.year, cb.month, cb.day), localNoon(ca.year, ca.month, ca.day));
  return static_cast<std::int64_t>(std::floor(seconds / 86400.0 + 0.5));
}

DaysTo::DaysTo(std::string_view to) : to_(to) {
  const Civil c = civilOf(to);
  noon_ = localNoon(c.year, c.month, c.day);
  civilDay_ = c.month >= 1 && c.month <= 12 ? civilDays(c) : 0;
}

std::int64_t DaysTo::from(std::string_view key) const {
  const Civil c = civilOf(key);
  if (c.month >= 1 && c.month <= 12 && c.day >= 1 && noon_ != -1) {
    // Where the UTC offset is the same at both noons, the key's noon is exactly a whole
    // number of days from `to`'s; localtime confirms it without mktime's search.
    const std::int64_t days = civilDay_ - civilDays(c);
    const std::tm tm = localTime(static_cast<std::time_t>(noon_ - days * 86400));
    if (tm.tm_year + 1900 == c.year && tm.tm_mon + 1 == c.month && tm.tm_mday == c.day && tm.tm_hour == 12 &&
        tm.tm_min == 0 && tm.tm_sec == 0) {
      return days;
    }
  }
  return daysBetween(key, to_);
}

std::int64_t nowSeconds(Moment moment) {
  return std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count();
}

bool isDayKey(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const Civil c = civilOf(text);
  if (c.month < 1 || c.month > 12 || c.day < 1) return false;
  const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
  constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return c.day <= lengths[c.month - 1] + (c.month == 2 && leap ? 1 : 0);
}

}  // namespace tesmel::core
