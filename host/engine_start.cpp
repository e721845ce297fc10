/*
 * Loads what the engine needs before any screen: the embedded dictionary is decompressed and
 * parsed while, at the same time, the progress store is opened and all its states are read. The
 * two results are joined into one LoadedEngine, and a dictionary failure is reported ahead of a
 * progress failure. startLoadingEngine runs that load on a worker and passes the result to a
 * callback. loadRelations stands apart and never fails: any problem becomes empty relations and a
 * warning.
 */
#include "host/engine_start.h"

#include <glib.h>

#include <chrono>
#include <optional>
#include <utility>

#include "engine/core/parallel.h"

namespace tesmel::host {

namespace {

// Keeps the open store and the states read from it together, so the progress piece yields a single
// Result.
struct StoredProgress {
  store::ProgressStore store;
  std::vector<core::ReviewState> states;
};

Result<StoredProgress> readProgress(const std::filesystem::path& dataFolder) {
  auto progress = store::ProgressStore::open(dataFolder / store::PROGRESS_FILE_NAME);
  // An open failure returns before anything is read, so `all()` only ever runs on an opened store.
  if (!progress) return progress.failure();
  auto states = progress->all();
  if (!states) return states.failure();
  return StoredProgress{std::move(*progress), std::move(*states)};
}

Result<core::WordStore> readDictionary(const AssetTable& assets) {
  const EmbeddedAsset* dictionary = assets.find("/words.json");
  // Not in the table: fails as a dictionary that cannot be fetched (Not Found).
  if (!dictionary) return Error{core::dictionaryLoadError(404)};
  auto text = decompress(*dictionary);
  if (!text) return text.failure();
  return core::WordStore::parse(std::move(*text));  // the store keeps the text: no second copy
}

}  // namespace

Result<LoadedEngine> loadEngine(const AssetTable& assets, const std::filesystem::path& dataFolder) {
  // The dictionary dominates; the progress is read beside it rather than after it.
  std::optional<Result<core::WordStore>> read;
  std::optional<Result<StoredProgress>> progress;
  core::forEachInParallel(2, 2, [&](std::size_t piece) {
    if (piece == 0) {
      read.emplace(readDictionary(assets));
    } else {
      progress.emplace(readProgress(dataFolder));
    }
  });
  // The dereferences assume both pieces have finished when forEachInParallel returns; an unset
  // optional here would be undefined behaviour.
  Result<core::WordStore>& words = *read;
  Result<StoredProgress>& stored = *progress;
  // The dictionary is checked first, so when both fail the caller sees the dictionary's error, and
  // an opened progress store is then simply destroyed.
  if (!words) return words.failure();
  if (!stored) return stored.failure();
  return LoadedEngine{std::move(*words), std::move(stored->store), std::move(stored->states)};
}

core::Relations loadRelations(const AssetTable& assets) {
  const EmbeddedAsset* file = assets.find("/relations.json");
  // A missing file is turned into an Error so that every failure, whether missing, undecodable or
  // unreadable, ends at the single warning below.
  auto text = file ? decompress(*file) : Result<std::string>(Error{"the relations file is not embedded"});
  auto relations = text ? core::Relations::read(*text) : Result<core::Relations>(text.failure());
  if (relations) return std::move(*relations);
  g_warning("no word families or advanced questions: %s", relations.error().c_str());
  return core::Relations();
}

// g_get_user_data_dir follows $XDG_DATA_HOME when it is set.
std::filesystem::path userDataFolder() { return std::filesystem::path(g_get_user_data_dir()) / "tesmel"; }

long long epochMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void startLoadingEngine(platform::Worker& loader, std::function<void(Result<LoadedEngine>)> loaded) {
  loader.run<Result<LoadedEngine>>(
      [] {
        // The lambda captures nothing; it builds the asset table and finds the folder on the
        // worker thread itself.
        auto engine = loadEngine(AssetTable(embeddedAssets()), userDataFolder());
        g_debug("dictionary and progress loaded at %lld ms since the epoch", epochMilliseconds());
        return engine;
      },
      std::move(loaded));
}

}  // namespace tesmel::host
