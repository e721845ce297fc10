// The settings' commands.
//   settings_load                -> {speechRate, selectedLevel, ...} read from the store
//   settings_current             -> the same, as the service holds them now
//   settings_set {key, value}    -> null once written (speechRate, selectedLevel, toeicMode,
//                                   sectionsExpandedByDefault); a failed write fails (storage)
//                                   and the setting holds its stored value again
//   quiz_enabled_set {enabled}   -> null once written; fails as settings_set does
//   quiz_intro_mark_shown        -> null
#pragma once

#include <vector>

#include "engine/app/command.h"
#include "engine/app/settings_service.h"

namespace tesmel::app {

std::vector<NamedHandler> settingsCommands(ServiceOf<SettingsService> settings);

}  // namespace tesmel::app
