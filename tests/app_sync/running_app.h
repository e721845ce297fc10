// One running application for the sync part's tests: its shell and its sync part over one
// progress file, each on a worker of its own, with results delivered through the
// default GLib main context that the test's thread turns.
#pragma once

#include <glib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/sync_account.h"
#include "engine/sync/key_vault.h"
#include "engine/app/shell.h"
#include "engine/platform/worker.h"
#include "tests/support/paths.h"
#include "tests/support/sync_device.h"

namespace tesmel::app {

using namespace std::chrono_literals;

// Turns the default main context, where the workers deliver, until `done` holds.
inline bool turnUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Starts an operation and turns the loop until its result is in.
template <class T, class Start>
T await(Start start) {
  std::optional<T> result;
  start([&result](T value) { result.emplace(std::move(value)); });
  if (!turnUntil([&] { return result.has_value(); })) throw std::runtime_error("no result within 30 s");
  return std::move(*result);
}

// One running application: its shell and its sync part over one progress file, each
// with the host's worker, and entries of its own in the test keyring.
struct App {
  App(const std::filesystem::path& folder, const std::string& name, std::string syncEndpoint,
      std::string accountBase, const std::atomic<std::int64_t>& clock)
      : path(folder / (name + ".sqlite3")),
        service(std::string(sync::CREDENTIAL_SERVICE) + ".test-" + name + "-" + std::to_string(std::random_device{}())),
        shell(dictionary(), test::openStore(path), {}, storeWorker.poster(),
              [this](std::string_view message) { banner.emplace_back(message); },
              [&clock] { return std::chrono::system_clock::from_time_t(clock.load()); }),
        sync(shell.words(), shell.table(),
             SyncServices{test::openStore(path), service, std::move(syncEndpoint), std::move(accountBase),
                          platform::HttpClient(test::loopbackOnly), [&clock] { return clock.load(); }, "mail.example.com"},
             syncWorker.poster(), [this](const SyncStatus& status) {
               events.push_back(status);
               eventThreads.push_back(std::this_thread::get_id());
             }) {}

  // Nothing may still be on its way to the loop once the shell is gone.
  ~App() {
    turnUntil([this] { return !sync.status().syncing; });
    for (int round = 0; round < 2; ++round) {
      for (platform::Worker* worker : {&syncWorker, &storeWorker}) {
        bool flushed = false;
        worker->post([] {}, [&flushed] { flushed = true; });
        turnUntil([&flushed] { return flushed; });
      }
    }
    platform::CredentialStore credentials(service);
    (void)credentials.remove(sync::SYNC_KEY_ACCOUNT);
    (void)credentials.remove(sync::ACCOUNT_TOKEN_ACCOUNT);
  }

  static core::WordStore dictionary() {
    auto words = core::WordStore::loadFile(test::sampleDictionary());
    if (!words) throw std::runtime_error(words.error());
    return std::move(*words);
  }

  std::optional<std::string> storedKey() const {
    return *platform::CredentialStore(service).get(sync::SYNC_KEY_ACCOUNT);
  }
  std::vector<core::ReviewState> storedStates() {
    auto all = test::openStore(path).all();
    if (!all) throw std::runtime_error(all.error());
    return *all;
  }
  sync::SyncOutcome syncNow() {
    return await<sync::SyncOutcome>([this](auto done) { sync.syncNow(done); });
  }

  platform::Worker storeWorker;  // first: the workers outlive everything they serve
  platform::Worker syncWorker;
  std::filesystem::path path;
  std::string service;
  std::vector<std::string> banner;
  std::vector<SyncStatus> events;
  std::vector<std::thread::id> eventThreads;
  Shell shell;
  SyncAccount sync;
};

}  // namespace tesmel::app
