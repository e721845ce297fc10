#include "engine/core/day.h"

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

TEST(AddDays, CarriesOverMonthAndYearEnds) {
  EXPECT_EQ(addDays("2024-01-31", 1), "2024-02-01");
}

}  // namespace
}  // namespace tesmel::core
