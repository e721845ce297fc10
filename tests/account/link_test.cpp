/*
 * Table test for planLink. Each row pairs an optional device key and an optional locker key with
 * the plan kind expected and the key that plan carries. Keys are normalized first, so grouped,
 * lower-case or spaced forms match the canonical key. A value that does not normalize to a key
 * counts as absent.
 */
#include "engine/account/link.h"

#include <gtest/gtest.h>

namespace tesmel::account {
namespace {

constexpr std::string_view DEVICE = "7ZQ3M8KD2VX9RT4NB6HJ5CWE1G";
constexpr std::string_view LOCKER = "0123456789ABCDEFGHJKMNPQRS";

TEST(PlanLink, FollowsTheTableAfterNormalizing) {
  using K = LinkPlanKind;
  const std::string device(DEVICE), locker(LOCKER);
  struct Case {
    std::optional<std::string_view> device, locker;
    // The plan carries the normalized key to act on, and an empty string for createAndStore and
    // same.
    LinkPlan plan;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {K::createAndStore, ""}},
      {DEVICE, std::nullopt, {K::store, device}},
      {std::nullopt, LOCKER, {K::adopt, locker}},
      {DEVICE, DEVICE, {K::same, ""}},
      {DEVICE, LOCKER, {K::merge, locker}},
      // Typed forms count as the key they normalize to.
      {"7zq3-m8kd-2vx9-rt4n-b6hj-5cwe-1g", DEVICE, {K::same, ""}},
      {std::nullopt, "0123-4567-89ab-cdef-ghjk-mnpq-rs", {K::adopt, locker}},
      {"7zq3 m8kd 2vx9 rt4n b6hj 5cwe 1g", std::nullopt, {K::store, device}},
      // A value that is not a key counts as absent.
      {DEVICE, "not a key", {K::store, device}},
      {"short", LOCKER, {K::adopt, locker}},
      {"", "", {K::createAndStore, ""}},
  };
  for (const Case& c : cases) {
    // When a row fails, both inputs are printed, with "(none)" for an absent one.
    EXPECT_EQ(planLink(c.device, c.locker), c.plan)
        << c.device.value_or("(none)") << " / " << c.locker.value_or("(none)");
  }
}

}  // namespace
}  // namespace tesmel::account
