// The load a running sync service meets: many devices doing small syncs (1 to 50 changed
// rows) at a fixed arrival rate, a few first syncs of a whole dictionary running all the
// time, and sign-in code requests. Latency is measured from each small sync's scheduled
// start, so a stalled server shows in the figures instead of slowing the arrivals.
// Exits non-zero, naming every failure, when any request failed.
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_client.h"
#include "server/crypto.h"

namespace {

using tesmel::bench::percentile;
using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<int> ports;
  double rate = 1000;  // small syncs a second
  double seconds = 60;
  int firstSyncs = 5;  // first syncs running at once
  int firstSyncRounds = 0;  // first syncs each of them runs in turn; 0: one after another to the end
  int firstSyncRows = 12024;
  double codesPerSecond = 2;
  int devices = 5000;
  int workers = 64;
  int maxRows = 50;  // rows of a small sync: 1 to maxRows; 0 sends none (downloads only)
};

struct Failures {
  std::mutex mutex;
  std::vector<std::string> messages;
  std::atomic<int> count = 0;
  void add(std::string what) {
    if (count++ < 20) {
      std::lock_guard lock(mutex);
      messages.push_back(std::move(what));
    }
  }
};

std::string describe(const httplib::Result& reply) {
  return reply ? "status " + std::to_string(reply->status) + ": " + reply->body.substr(0, 200)
               : "no answer (" + httplib::to_string(reply.error()) + ")";
}

struct Cursor {
  std::int64_t since = 0;
  std::string sinceWord;
};

// Sends one sync and moves the cursor; false (with the failure recorded) when it failed.
bool syncOnce(httplib::Client& http, const std::string& body, Cursor& cursor, bool& more, simdjson::dom::parser& parser,
              Failures& failures, const char* what) {
  auto reply = http.Post("/v1/sync", body, "application/json");
  if (!reply || reply->status != 200) {
    failures.add(std::string(what) + ": " + describe(reply));
    return false;
  }
  simdjson::dom::element root;
  if (parser.parse(reply->body).get(root) != simdjson::SUCCESS) {
    failures.add(std::string(what) + ": a reply that is not JSON");
    return false;
  }
  if (!root["cursor"].is_null()) {
    cursor.since = std::int64_t(root["cursor"]["since"]);
    cursor.sinceWord = std::string(std::string_view(root["cursor"]["sinceWord"]));
  }
  more = bool(root["more"]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i], value = argv[i + 1];
    if (name == "--ports") {
      for (std::size_t at = 0; at < value.size();) {
        auto comma = value.find(',', at);
        options.ports.push_back(std::atoi(value.substr(at, comma - at).c_str()));
        at = comma == std::string::npos ? value.size() : comma + 1;
      }
    } else if (name == "--rate") options.rate = std::atof(value.c_str());
    else if (name == "--seconds") options.seconds = std::atof(value.c_str());
    else if (name == "--first-syncs") options.firstSyncs = std::atoi(value.c_str());
    else if (name == "--first-sync-rounds") options.firstSyncRounds = std::atoi(value.c_str());
    else if (name == "--codes-per-second") options.codesPerSecond = std::atof(value.c_str());
    else if (name == "--devices") options.devices = std::atoi(value.c_str());
    else if (name == "--workers") options.workers = std::atoi(value.c_str());
    else if (name == "--max-rows") options.maxRows = std::atoi(value.c_str());
    else {
      std::fprintf(stderr, "service_load: unknown option %s\n", name.c_str());
      return 2;
    }
  }
  if (options.ports.empty()) {
    std::fprintf(stderr, "usage: service_load --ports P[,P...] [--rate 1000] [--seconds 60] [--first-syncs 5] [--first-sync-rounds 0] "
                         "[--codes-per-second 2] [--devices 5000] [--workers 64] [--max-rows 50]\n");
    return 2;
  }

  Failures failures;
  const auto started = Clock::now();
  const auto until = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
  const auto total = static_cast<std::int64_t>(options.rate * options.seconds);

  // Small syncs: the i-th is due at start + i / rate; each worker takes the next one due.
  // A device belongs to one worker, so its cursor needs no lock.
  std::atomic<std::int64_t> next = 0;
  std::vector<std::vector<double>> latency(static_cast<std::size_t>(options.workers));
  std::vector<std::thread> threads;
  for (int w = 0; w < options.workers; ++w) {
    threads.emplace_back([&, w] {
      auto http = tesmel::bench::loadClient(options.ports[static_cast<std::size_t>(w) % options.ports.size()]);
      simdjson::dom::parser parser;
      std::mt19937 random(static_cast<unsigned>(w) * 7919u + 1);
      int owned = std::max(1, options.devices / options.workers);
      std::vector<Cursor> cursors(static_cast<std::size_t>(owned));
      auto& mine = latency[static_cast<std::size_t>(w)];
      for (std::int64_t i; (i = next++) < total;) {
        auto due = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(static_cast<double>(i) / options.rate));
        std::this_thread::sleep_until(due);
        auto device = static_cast<std::size_t>(random() % static_cast<unsigned>(owned));
        std::string hash = tesmel::server::sha256Hex("small-" + std::to_string(w) + "-" + std::to_string(device));
        int rows = options.maxRows > 0 ? 1 + static_cast<int>(random() % static_cast<unsigned>(options.maxRows)) : 0;
        int first = static_cast<int>(random() % 12000);
        auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        bool more = false;
        auto& cursor = cursors[device];
        if (syncOnce(http, tesmel::bench::loadSyncBody(hash, cursor.since, cursor.sinceWord, first, rows, 3.5,
                                                 [&](int word) { return now - 100'000 + word; }), cursor, more,
                     parser, failures, "small sync")) {
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
        }
      }
    });
  }

  // First syncs: each uploads a whole dictionary in batches of 2,000 and pages to the end;
  // a new one starts under a new key as soon as one ends, for the given rounds.
  std::atomic<int> firstDone = 0;
  std::mutex firstMutex;
  std::vector<double> firstSeconds;
  for (int f = 0; f < options.firstSyncs; ++f) {
    threads.emplace_back([&, f] {
      auto http = tesmel::bench::loadClient(options.ports[static_cast<std::size_t>(f) % options.ports.size()]);
      simdjson::dom::parser parser;
      for (int round = 0; Clock::now() < until && (options.firstSyncRounds == 0 || round < options.firstSyncRounds); ++round) {
        std::string hash = tesmel::server::sha256Hex("first-" + std::to_string(f) + "-" + std::to_string(round));
        Cursor cursor;
        auto begun = Clock::now();
        bool more = true, ok = true;
        for (int sent = 0; ok && (sent < options.firstSyncRows || more);) {
          int count = std::min(2000, options.firstSyncRows - sent);
          ok = syncOnce(http, tesmel::bench::loadSyncBody(hash, cursor.since, cursor.sinceWord, sent, count, 3.5,
                                                    [](int i) { return std::int64_t(1'700'000'000) + i; }), cursor, more,
                        parser, failures, "first sync");
          sent += count;
        }
        if (!ok) return;
        ++firstDone;
        std::lock_guard lock(firstMutex);
        firstSeconds.push_back(std::chrono::duration<double>(Clock::now() - begun).count());
      }
    });
  }

  // Code requests at their own rate, each for a new address.
  std::atomic<int> codes = 0;
  if (options.codesPerSecond > 0) {
    threads.emplace_back([&] {
      auto http = tesmel::bench::loadClient(options.ports[0]);
      for (int i = 0;; ++i) {
        auto due = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / options.codesPerSecond));
        if (due >= until) break;
        std::this_thread::sleep_until(due);
        auto reply = http.Post("/v1/challenges", R"({"email":"load)" + std::to_string(i) + R"(@example.org","purpose":"login"})",
                               "application/json");
        if (!reply || reply->status != 200) failures.add("code request: " + describe(reply));
        else ++codes;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  double wall = std::chrono::duration<double>(Clock::now() - started).count();

  std::vector<double> all;
  for (const auto& one : latency) all.insert(all.end(), one.begin(), one.end());
  std::printf("servers %zu, small syncs %zu of %lld in %.1f s (%.0f/s, target %.0f/s), latency from due time ms: "
              "p50 %.1f, p99 %.1f, max %.1f\n",
              options.ports.size(), all.size(), static_cast<long long>(total), wall, static_cast<double>(all.size()) / wall,
              options.rate, percentile(all, 0.5), percentile(all, 0.99), percentile(all, 1.0));
  std::printf("first syncs of %d rows (%d at a time): %d done, each p50 %.2f s, max %.2f s; code requests %d\n",
              options.firstSyncRows, options.firstSyncs, firstDone.load(), percentile(firstSeconds, 0.5),
              percentile(firstSeconds, 1.0), codes.load());
  if (failures.count > 0) {
    std::fprintf(stderr, "service_load: FAILED: %d requests failed; the first ones:\n", failures.count.load());
    for (const auto& message : failures.messages) std::fprintf(stderr, "  %s\n", message.c_str());
    return 1;
  }
  return 0;
}
