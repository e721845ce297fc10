#include "engine/core/day.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/time_zone.h"

namespace tesmel::core {
namespace {

using namespace std::chrono_literals;

Moment atUnixSeconds(std::int64_t seconds) { return Moment(std::chrono::seconds(seconds)); }

// Every rule must hold in a zone far from UTC without daylight saving, and in one with it.
class LocalDays : public testing::TestWithParam<const char*> {
 protected:
  test::ScopedTimeZone zone_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Zones, LocalDays, testing::Values("Asia/Tokyo", "America/New_York", "UTC"));

TEST_P(LocalDays, AddDaysCarriesOverMonthLeapAndYearEnds) {
  struct Case {
    const char* from;
    std::int64_t days;
    const char* to;
  } const cases[] = {
      {"2024-01-31", 1, "2024-02-01"},  {"2024-02-28", 1, "2024-02-29"},  {"2023-12-31", 1, "2024-01-01"},
      {"2024-03-01", -1, "2024-02-29"}, {"2023-03-01", -1, "2023-02-28"}, {"2024-03-09", 2, "2024-03-11"},
      {"2024-11-02", 2, "2024-11-04"},  {"2024-01-01", 366, "2025-01-01"}, {"2024-05-10", 0, "2024-05-10"},
      {"2100-02-28", 1, "2100-03-01"},  {"2000-02-28", 1, "2000-02-29"},  {"2024-01-01", -1, "2023-12-31"},
  };
  for (const Case& c : cases) EXPECT_EQ(addDays(c.from, c.days), c.to) << c.from << " + " << c.days;
}

TEST(AddDays, StepsOverADayTheZoneSkippedWhateverWasAskedBefore) {
  // Samoa dropped 2011-12-30. Asking for a day after the change first leaves mktime with
  // the new offset, which once made the skipped day's noon fall back onto the 29th.
  test::ScopedTimeZone zone("Pacific/Apia");
  EXPECT_EQ(addDays("2012-01-05", 0), "2012-01-05");
  EXPECT_EQ(addDays("2011-12-29", 1), "2011-12-31");
  std::string day = "2011-12-20";
  for (int step = 0; step < 20; ++step) {
    const std::string next = addDays(day, 1);
    ASSERT_GT(next, day) << "stuck at " << day;
    day = next;
  }
  EXPECT_EQ(day, "2012-01-10");
}

TEST_P(LocalDays, DaysBetweenCountsCalendarDaysEvenAcrossDaylightSaving) {
  struct Case {
    const char* a;
    const char* b;
    std::int64_t days;
  } const cases[] = {
      {"2024-03-10", "2024-03-10", 0},  {"2024-03-10", "2024-03-05", -5}, {"2024-03-09", "2024-03-10", 1},
      {"2024-03-10", "2024-03-11", 1},  {"2024-11-02", "2024-11-03", 1},  {"2024-11-03", "2024-11-04", 1},
      {"2024-03-01", "2024-04-01", 31}, {"2024-01-01", "2025-01-01", 366}, {"2023-01-01", "2024-01-01", 365},
  };
  for (const Case& c : cases) EXPECT_EQ(daysBetween(c.a, c.b), c.days) << c.a << " -> " << c.b;
}

// DaysTo counts most days by the calendar alone; it must agree with daysBetween for every
// day, in every zone, including the one that skipped a whole day (Samoa, 2011-12-30) and
// keys that name no real day.
TEST(DaysTo, AgreesWithDaysBetweenEveryDay) {
  for (const char* zone : {"Asia/Tokyo", "America/New_York", "Pacific/Apia", "UTC"}) {
    const test::ScopedTimeZone scoped(zone);
    for (const char* to : {"2024-06-30", "2024-11-03", "2012-01-05", "2011-12-29"}) {
      const DaysTo days(to);
      // Keys stepped through the civil calendar (addDays follows the zone, which skips a day).
      for (const auto& [first, last] : {std::pair{2011y / 11 / 1, 2012y / 2 / 15}, std::pair{2023y / 10 / 1, 2025y / 1 / 31}}) {
        for (std::chrono::sys_days day = first; day <= std::chrono::sys_days(last); day += std::chrono::days(1)) {
          const std::chrono::year_month_day date(day);
          char key[16];
          std::snprintf(key, sizeof key, "%04d-%02u-%02u", static_cast<int>(date.year()),
                        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
          ASSERT_EQ(days.from(key), daysBetween(key, to)) << zone << ": " << key << " -> " << to;
        }
      }
      for (const char* odd : {"2024-02-30", "2023-02-29", "2024-13-01", "2024-00-10", "2024-01-00", "2024-01-45"}) {
        EXPECT_EQ(days.from(odd), daysBetween(odd, to)) << zone << ": " << odd << " -> " << to;
      }
    }
  }
}

TEST_P(LocalDays, DayKeyIsTheLocalCalendarDay) {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 10;
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_isdst = -1;
  const std::time_t lateEvening = std::mktime(&tm);
  EXPECT_EQ(dayKey(atUnixSeconds(lateEvening)), "2024-03-10");
  EXPECT_EQ(dayKey(atUnixSeconds(lateEvening + 60)), "2024-03-11");  // local midnight, whatever UTC says
}

TEST(DayKey, DependsOnTheZoneNotOnUtc) {
  const Moment utcMorning = atUnixSeconds(1704067200 + 15 * 3600);  // 2024-01-01 15:00 UTC
  {
    test::ScopedTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(dayKey(utcMorning), "2024-01-02");
  }
  {
    test::ScopedTimeZone newYork("America/New_York");
    EXPECT_EQ(dayKey(utcMorning), "2024-01-01");
  }
}

TEST(NowSeconds, RoundsDownIncludingBeforeTheEpoch) {
  EXPECT_EQ(nowSeconds(Moment(std::chrono::milliseconds(1'700'000'000'999))), 1'700'000'000);
  EXPECT_EQ(nowSeconds(Moment(std::chrono::milliseconds(-1))), -1);
}

TEST(IsOnOrBefore, ComparesDaysAsStrings) {
  EXPECT_TRUE(isOnOrBefore("2024-03-10", "2024-03-10"));
  EXPECT_TRUE(isOnOrBefore("2024-03-09", "2024-03-10"));
  EXPECT_FALSE(isOnOrBefore("2024-12-01", "2024-03-10"));
}

TEST(IsDayKey, AcceptsOnlyRealCalendarDays) {
  for (const char* good : {"2024-02-29", "2023-12-31", "0001-01-01"}) EXPECT_TRUE(isDayKey(good)) << good;
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-1-01", "2024/01/01", "", "2024-01-32",
                          "２０２４-01-01"}) {
    EXPECT_FALSE(isDayKey(bad)) << bad;
  }
}

}  // namespace
}  // namespace tesmel::core
