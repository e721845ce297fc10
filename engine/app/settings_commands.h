// The settings' commands.
//   settings_load                -> {speechRate, selectedLevel, ...} read from the store
//   settings_set {key, value}    -> null (speechRate, selectedLevel, toeicMode,
//                                   sectionsExpandedByDefault; a failed write is silent)
//   quiz_enabled_set {enabled}   -> null
//   quiz_intro_mark_shown        -> null
#pragma once

#include <vector>

#include "engine/app/command.h"
#include "engine/app/settings_service.h"

namespace tesmel::app {

std::vector<NamedHandler> settingsCommands(ServiceOf<SettingsService> settings);

}  // namespace tesmel::app
