// planLink: how a signed-in account's locker and the device's sync key are reconciled.
// The same table holds in every client of the account service.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tesmel::account {

enum class LinkPlanKind {
  createAndStore,  // neither has a key: make one and deposit it
  store,           // only the device has one: deposit it
  adopt,           // only the locker has one: put it on the device
  same,            // both hold the same key
  merge,           // they differ: switch to the locker's key once the learner confirms
};

struct LinkPlan {
  LinkPlanKind kind;
  std::string key;  // normalized; empty for createAndStore and same
  bool operator==(const LinkPlan&) const = default;
};

// Both keys are normalized first; one that does not normalize counts as absent.
LinkPlan planLink(std::optional<std::string_view> deviceKey, std::optional<std::string_view> lockerKey);

}  // namespace tesmel::account
