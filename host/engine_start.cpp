#include "host/engine_start.h"

#include <glib.h>

namespace tesmel::host {

Result<LoadedEngine> loadEngine(const AssetTable& assets, const std::filesystem::path& dataFolder) {
  const EmbeddedAsset* dictionary = assets.find("/words.json");
  if (!dictionary) return Error{"the dictionary is not embedded"};
  auto text = decompress(*dictionary);
  if (!text) return Error{text.error()};
  auto words = core::WordStore::parse(*text);
  if (!words) return Error{words.error()};
  auto progress = store::ProgressStore::open(dataFolder / store::PROGRESS_FILE_NAME);
  if (!progress) return Error{progress.error()};
  auto states = progress->all();
  if (!states) return Error{states.error()};
  return LoadedEngine{std::move(*words), std::move(*progress), std::move(*states)};
}

std::filesystem::path userDataFolder() { return std::filesystem::path(g_get_user_data_dir()) / "tesmel"; }

}  // namespace tesmel::host
