// One simulated device for sync and account tests: its own progress store, its own
// entries in the test keyring, and a sync engine on a given endpoint with a clock the
// test moves by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "engine/platform/credential_store.h"
#include "engine/platform/http_client.h"
#include "engine/store/progress_store.h"
#include "engine/store/settings.h"
#include "engine/sync/engine.h"
#include "engine/sync/key_vault.h"

namespace tesmel::test {

// Only loopback URLs may be requested, like a test build's allow-list.
inline bool loopbackOnly(std::string_view url) { return url.starts_with("http://127.0.0.1:"); }

inline store::ProgressStore openStore(const std::filesystem::path& path) {
  auto opened = store::ProgressStore::open(path);
  if (!opened) throw std::runtime_error(opened.error());
  return std::move(opened).value();
}

struct SyncDevice {
  // Entries live under a per-device service name, so that devices sharing one keyring
  // keep their own key and token.
  SyncDevice(const std::filesystem::path& folder, const std::string& name, const std::string& endpoint,
             const std::int64_t& clock, sync::SyncEngine::KnownWord knownWord = {})
      : store(openStore(folder / (name + ".sqlite3"))),
        credentials(std::string(sync::CREDENTIAL_SERVICE) + ".test-" + name + "-" + std::to_string(std::random_device{}())),
        vault(credentials, sync::SYNC_KEY_ACCOUNT),
        tokens(credentials, sync::ACCOUNT_TOKEN_ACCOUNT),
        http(loopbackOnly),
        client(endpoint, http),
        engine(store, vault, client, std::move(knownWord), [&clock] { return clock; }) {}

  ~SyncDevice() {
    (void)vault.remove();
    (void)tokens.remove();
  }

  // A stored grade of `word` at `updatedAt`, with fields that differ per word and time.
  core::ReviewState grade(const std::string& word, std::int64_t updatedAt, double difficulty = 5.5) {
    core::ReviewState state;
    state.wordID = word;
    state.stability = 1.25 + static_cast<double>(updatedAt % 97) / 10;
    state.difficulty = difficulty;
    state.ease = 2.5;
    state.interval = updatedAt % 30;
    state.reps = 1 + updatedAt % 7;
    state.lapses = updatedAt % 2;
    state.lastReview = "2026-03-01";
    state.nextReview = "2026-03-05";
    state.recent = {3, static_cast<int>(1 + updatedAt % 4)};
    state.updatedAt = updatedAt;
    if (!store.put({&state, 1})) throw std::runtime_error("cannot store a grade");
    return state;
  }

  std::vector<core::ReviewState> states() {
    auto all = store.all();
    if (!all) throw std::runtime_error(all.error());
    return std::move(all).value();
  }

  store::MetaValue meta(const store::SettingKey& key) {
    auto value = store.meta(key.name, store::MetaValue(std::string("(absent)")));
    if (!value) throw std::runtime_error(value.error());
    return *value;
  }

  store::ProgressStore store;
  platform::CredentialStore credentials;
  sync::KeyVault vault;
  sync::KeyVault tokens;
  platform::HttpClient http;
  sync::SyncClient client;
  sync::SyncEngine engine;
};

}  // namespace tesmel::test
