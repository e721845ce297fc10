// The update commands on the bridge: the banner's and the settings screen's requests.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "engine/app/command.h"
#include "engine/app/update_service.h"

namespace tesmel::app {

// The event that carries every change of the update phase to the page (updatePhaseJson).
inline constexpr std::string_view UPDATE_PHASE_EVENT = "update_phase";

//   update_status          -> {configured, endpointHost, phase}
//   update_check {asked}   -> phase, once the check is done
//   update_install         -> null at once; phases follow as events
std::vector<NamedHandler> updateCommands(ServiceOf<UpdateService> updates);

}  // namespace tesmel::app
