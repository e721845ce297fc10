/*
 * Both keys are normalized and one of five plans is picked by which survive and whether they
 * match; for example, an unnormalizable device key with a valid locker key gives adopt with the
 * locker's normalized key, and because keys are compared only after normalizing, two spellings of
 * one key give same.
 */
#include "engine/account/link.h"

#include "engine/sync/key.h"

namespace tesmel::account {

LinkPlan planLink(std::optional<std::string_view> deviceKey, std::optional<std::string_view> lockerKey) {
  auto device = deviceKey ? sync::normalize(*deviceKey) : std::nullopt;
  auto locker = lockerKey ? sync::normalize(*lockerKey) : std::nullopt;
  if (!device && !locker) return {LinkPlanKind::createAndStore, ""};
  if (!locker) return {LinkPlanKind::store, *device};
  if (!device) return {LinkPlanKind::adopt, *locker};
  if (*device == *locker) return {LinkPlanKind::same, ""};
  return {LinkPlanKind::merge, *locker};
}

}  // namespace tesmel::account
