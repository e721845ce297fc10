#include "host/engine_start.h"

#include <glib.h>

#include <chrono>
#include <future>
#include <utility>

namespace tesmel::host {

namespace {

struct StoredProgress {
  store::ProgressStore store;
  std::vector<core::ReviewState> states;
};

Result<StoredProgress> readProgress(const std::filesystem::path& dataFolder) {
  auto progress = store::ProgressStore::open(dataFolder / store::PROGRESS_FILE_NAME);
  if (!progress) return Error{progress.error()};
  auto states = progress->all();
  if (!states) return Error{states.error()};
  return StoredProgress{std::move(*progress), std::move(*states)};
}

Result<core::WordStore> readDictionary(const AssetTable& assets) {
  const EmbeddedAsset* dictionary = assets.find("/words.json");
  // Not in the table: fails as a dictionary that cannot be fetched (Not Found).
  if (!dictionary) return Error{core::dictionaryLoadError(404)};
  auto text = decompress(*dictionary);
  if (!text) return Error{text.error()};
  return core::WordStore::parse(std::move(*text));  // the store keeps the text: no second copy
}

}  // namespace

Result<LoadedEngine> loadEngine(const AssetTable& assets, const std::filesystem::path& dataFolder) {
  // The dictionary dominates; the progress is read beside it rather than after it.
  auto progress = std::async(std::launch::async, readProgress, dataFolder);
  auto words = readDictionary(assets);
  auto stored = progress.get();
  if (!words) return Error{words.error()};
  if (!stored) return Error{stored.error()};
  return LoadedEngine{std::move(*words), std::move(stored->store), std::move(stored->states)};
}

core::Relations loadRelations(const AssetTable& assets) {
  const EmbeddedAsset* file = assets.find("/relations.json");
  auto text = file ? decompress(*file) : Result<std::string>(Error{"the relations file is not embedded"});
  auto relations = text ? core::Relations::read(*text) : Result<core::Relations>(Error{text.error()});
  if (relations) return std::move(*relations);
  g_warning("no word families or advanced questions: %s", relations.error().c_str());
  return core::Relations();
}

std::filesystem::path userDataFolder() { return std::filesystem::path(g_get_user_data_dir()) / "tesmel"; }

long long epochMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::future<Result<LoadedEngine>> startLoadingEngine() {
  return std::async(std::launch::async, [] {
    auto loaded = loadEngine(AssetTable(embeddedAssets()), userDataFolder());
    g_debug("dictionary and progress loaded at %lld ms since the epoch", epochMilliseconds());
    return loaded;
  });
}

}  // namespace tesmel::host
