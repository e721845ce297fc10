// What the engine needs before the screens can show anything: the embedded dictionary and
// the learner's stored progress.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/core/relations.h"
#include "engine/core/result.h"
#include "engine/core/types.h"
#include "engine/core/words.h"
#include "engine/platform/worker.h"
#include "engine/store/progress_store.h"
#include "host/asset_table.h"

namespace tesmel::host {

struct LoadedEngine {
  core::WordStore words;
  store::ProgressStore progress;
  std::vector<core::ReviewState> states;
};

// Parses the embedded /words.json and opens (creating it when absent) the progress store
// in `dataFolder`, reading every stored state. Blocking; the error says which part failed.
Result<LoadedEngine> loadEngine(const AssetTable& assets, const std::filesystem::path& dataFolder);

// The embedded /relations.json; empty relations (and a warning) when it is missing or
// cannot be used, so that the application goes on without advanced questions and families.
core::Relations loadRelations(const AssetTable& assets);

// The user's data folder for Tesmel: $XDG_DATA_HOME/tesmel (~/.local/share/tesmel).
std::filesystem::path userDataFolder();

// Milliseconds since the epoch, for the moments of start-up in the debug log.
long long epochMilliseconds();

// loadEngine of this build's assets and the user's data folder on `loader`, from now on;
// `loaded` gets the result on the main loop. The process starts it before the window
// system, which needs none of it.
void startLoadingEngine(platform::Worker& loader, std::function<void(Result<LoadedEngine>)> loaded);

}  // namespace tesmel::host
