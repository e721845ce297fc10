// A first full sync pass of a whole dictionary's progress (12,024 rows) against a running
// tesmel-server: wall time, the process's CPU time (the engine with its SQLite and libcurl
// work; the server runs in its own process) and the peak memory the pass adds. Then the
// same for a second device downloading those rows. Needs a Secret Service (run it inside
// tests/support/with-secret-service.sh keyring); bench/sync_engine.sh does all of it, one
// process per run, so that "extra" includes what a cold process allocates for its first pass.
//   sync_engine_bench --port N [--rows N] [--runs N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/day.h"
#include "engine/platform/credential_store.h"
#include "engine/platform/http_client.h"
#include "engine/store/progress_store.h"
#include "engine/sync/engine.h"
#include "engine/sync/key.h"

namespace {

using namespace tesmel;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// VmRSS or VmHWM from /proc/self/status, in kB.
long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size() + 1);
  }
  return -1;
}

// Resets the peak RSS so that VmHWM after the pass is the pass's own peak.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Figures {
  double wall = 0, cpu = 0, extraMb = 0;
  sync::SyncOutcome outcome;
};

Figures measure(sync::SyncEngine& engine) {
  resetPeak();
  const long before = statusKb("VmRSS:");
  const double cpu = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  Figures figures;
  figures.outcome = engine.syncNow();
  figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.cpu = cpuSeconds() - cpu;
  figures.extraMb = static_cast<double>(statusKb("VmHWM:") - before) / 1024.0;
  return figures;
}

std::vector<core::ReviewState> progress(int rows, std::int64_t now) {
  std::vector<core::ReviewState> states;
  for (int i = 0; i < rows; ++i) {
    core::ReviewState state;
    state.wordID = "word" + std::to_string(100000 + i);
    state.stability = 0.5 + i % 1000 * 0.731;
    state.difficulty = 1 + (i % 900) / 100.0;
    state.ease = 2.5 - (i % 13) * 0.05;
    state.interval = i % 365;
    state.reps = i % 40;
    state.lapses = i % 5;
    state.lastReview = "2026-02-1" + std::to_string(i % 10);
    state.nextReview = "2026-03-2" + std::to_string(i % 10);
    state.recent = {3, 4, 1 + i % 4, 3, 2};
    state.updatedAt = now - 86'400 + i % 80'000;
    states.push_back(state);
  }
  return states;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, rows = 12024, runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--port") port = std::atoi(argv[i + 1]);
    else if (option == "--rows") rows = std::atoi(argv[i + 1]);
    else if (option == "--runs") runs = std::atoi(argv[i + 1]);
  }
  if (port <= 0) {
    std::fprintf(stderr, "usage: sync_engine_bench --port N [--rows N] [--runs N]\n");
    return 2;
  }
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/v1/sync";
  platform::HttpClient http([](std::string_view url) { return url.starts_with("http://127.0.0.1:"); });
  sync::SyncClient client(endpoint, http);
  const auto folder = std::filesystem::temp_directory_path() / ("tesmel-sync-bench-" + std::to_string(getpid()));
  const std::int64_t now = core::nowSeconds(std::chrono::system_clock::now());

  std::printf("%-9s %4s %9s %9s %9s %8s %8s\n", "pass", "run", "wall ms", "cpu ms", "extra MB", "sent", "received");
  std::vector<double> walls[2], cpus[2], extras[2];
  for (int run = 0; run < runs; ++run) {
    std::filesystem::remove_all(folder);
    auto key = sync::generate();
    if (!key) return 1;
    for (int device = 0; device < 2; ++device) {
      auto store = store::ProgressStore::open(folder / ("device" + std::to_string(device) + ".sqlite3"));
      if (!store) {
        std::fprintf(stderr, "%s\n", store.error().c_str());
        return 1;
      }
      if (device == 0 && !store->put(progress(rows, now))) return 1;
      platform::CredentialStore credentials("com.quillmarsh.tesmel.sync.bench" + std::to_string(device));
      sync::KeyVault vault(credentials, sync::SYNC_KEY_ACCOUNT);
      sync::SyncEngine engine(*store, vault, client);
      if (!engine.enableWithKey(*key).ok()) {
        std::fprintf(stderr, "cannot store the key (is a Secret Service running?)\n");
        return 1;
      }
      Figures figures = measure(engine);
      (void)vault.remove();
      if (figures.outcome.phase.kind != sync::SyncPhaseKind::idle) {
        std::fprintf(stderr, "the pass failed: %s\n", figures.outcome.phase.message.c_str());
        return 1;
      }
      std::printf("%-9s %4d %9.1f %9.1f %9.1f %8lld %8lld\n", device == 0 ? "upload" : "download", run + 1,
                  figures.wall * 1000, figures.cpu * 1000, figures.extraMb,
                  static_cast<long long>(figures.outcome.sent), static_cast<long long>(figures.outcome.received));
      walls[device].push_back(figures.wall * 1000);
      cpus[device].push_back(figures.cpu * 1000);
      extras[device].push_back(figures.extraMb);
    }
  }
  std::filesystem::remove_all(folder);
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  for (int device = 0; device < 2; ++device) {
    std::printf("median %-9s wall %.1f ms, cpu %.1f ms, extra %.1f MB\n", device == 0 ? "upload" : "download",
                median(walls[device]), median(cpus[device]), median(extras[device]));
  }
  return 0;
}
