// Load generator for tesmel-server: N concurrent clients, each running one full sync pass
// the way the engine does (upload in batches of 2,000, keep paging until nothing is left),
// with two devices per sync key so that each one downloads what the other wrote.
// Prints throughput and latency percentiles; exits non-zero when any request failed.
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_client.h"
#include "server/crypto.h"

namespace {

using tesmel::bench::percentile;
using Clock = std::chrono::steady_clock;

// With the defaults, 12,024 rows in batches of 2,000 take seven uploads: six of 2,000 and a last
// one of 24.
struct Options {
  int port = 0;
  int clients = 50;
  int rows = 12024;
  int batch = 2000;
  int devicesPerKey = 2;
};

// ok stays true unless a request fails; requestMs gets one entry per request, the failing one
// included.
struct ClientResult {
  bool ok = true;
  std::string failure;
  double fullSyncSeconds = 0;
  std::vector<double> requestMs;
  std::int64_t uploaded = 0;
  std::int64_t downloaded = 0;
};

// Clients sharing index / devicesPerKey share one hashed sync key and differ by device = index %
// devicesPerKey: with 2 devices per key, clients 0 and 1 both hash "load-key-0" as devices 0 and
// 1, and clients 2 and 3 hash "load-key-1".
ClientResult runClient(const Options& options, int index) {
  ClientResult result;
  int device = index % options.devicesPerKey;
  std::string hash = tesmel::server::sha256Hex("load-key-" + std::to_string(index / options.devicesPerKey));
  auto http = tesmel::bench::loadClient(options.port);
  simdjson::dom::parser parser;
  std::int64_t since = 0;
  std::string sinceWord;
  int sent = 0;
  auto started = Clock::now();
  // The 40-page cap ends the loop even if the server keeps answering more.
  for (int page = 0; page < 40; ++page) {
    // Once every row has been sent, count is 0 and the request only pages downloads from the
    // cursor.
    int count = std::min(options.batch, options.rows - sent);
    // The two devices of a key alternate as the newer writer, so each wins half the words.
    std::string body = tesmel::bench::loadSyncBody(hash, since, sinceWord, sent, count, 3.5 + device, [&](int i) {
      // For row i, the device where i + device is odd gets 100,000 added: at i = 4, device 0
      // stamps 1,700,000,004 and device 1 stamps 1,700,100,004.
      return std::int64_t(1'700'000'000) + i + ((i + device) % 2) * 100'000;
    });
    auto before = Clock::now();
    auto reply = http.Post("/v1/sync", body, "application/json");
    // Latency is recorded before the status is checked, so a failed request still counts in the
    // percentiles.
    result.requestMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    if (!reply || reply->status != 200) {
      result.ok = false;
      result.failure = reply ? "status " + std::to_string(reply->status) + ": " + reply->body
                             : "no answer (" + httplib::to_string(reply.error()) + ")";
      // Returning here leaves fullSyncSeconds at 0, and that 0 still enters the full-sync
      // percentiles in main.
      return result;
    }
    sent += count;
    result.uploaded += count;
    simdjson::dom::element root = parser.parse(reply->body);
    result.downloaded += static_cast<std::int64_t>(root["changes"].get_array().size());
    // A null cursor keeps the previous since and sinceWord, so the next request resumes from the
    // same point.
    if (!root["cursor"].is_null()) {
      since = std::int64_t(root["cursor"]["since"]);
      sinceWord = std::string(std::string_view(root["cursor"]["sinceWord"]));
    }
    // Paging continues while the server says more or rows remain to upload; both must be done to
    // stop.
    if (!bool(root["more"]) && sent >= options.rows) break;
  }
  result.fullSyncSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Options come as name and value pairs; a lone trailing argument is ignored, and a value that is
  // not a number reads as 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    int value = std::atoi(argv[i + 1]);
    if (name == "--port") options.port = value;
    else if (name == "--clients") options.clients = value;
    else if (name == "--rows") options.rows = value;
    else if (name == "--batch") options.batch = value;
    else if (name == "--devices-per-key") options.devicesPerKey = value;
    else {
      std::fprintf(stderr, "sync_load: unknown option %s\n", name.c_str());
      return 2;
    }
  }
  // The port has no usable default, so running without one prints the usage line and exits with 2,
  // the same code as an unknown option.
  if (options.port <= 0) {
    std::fprintf(stderr, "usage: sync_load --port N [--clients 50] [--rows 12024] [--batch 2000]\n");
    return 2;
  }
  // Results are sized up front so each thread writes only its own slot and needs no lock; the
  // lambda captures options and results by reference and i by value.
  std::vector<ClientResult> results(static_cast<std::size_t>(options.clients));
  std::vector<std::thread> threads;
  auto started = Clock::now();
  for (int i = 0; i < options.clients; ++i) {
    threads.emplace_back([&, i] { results[static_cast<std::size_t>(i)] = runClient(options, i); });
  }
  for (auto& thread : threads) thread.join();
  double wall = std::chrono::duration<double>(Clock::now() - started).count();

  std::vector<double> requests, syncs;
  std::int64_t uploaded = 0, downloaded = 0;
  int failed = 0;
  for (const auto& result : results) {
    if (!result.ok) {
      ++failed;
      std::fprintf(stderr, "sync_load: a client failed: %s\n", result.failure.c_str());
    }
    requests.insert(requests.end(), result.requestMs.begin(), result.requestMs.end());
    // Failed clients are counted too, with their full-sync time still 0.
    syncs.push_back(result.fullSyncSeconds);
    uploaded += result.uploaded;
    downloaded += result.downloaded;
  }
  std::printf("clients %d, rows per client %d, batch %d, wall %.2f s\n", options.clients, options.rows,
              options.batch, wall);
  std::printf("requests %zu (%.0f/s), rows uploaded %lld (%.0f/s), rows downloaded %lld\n", requests.size(),
              static_cast<double>(requests.size()) / wall, static_cast<long long>(uploaded),
              static_cast<double>(uploaded) / wall, static_cast<long long>(downloaded));
  // The percentile at 1.0 is reported as the max.
  std::printf("request latency ms: p50 %.1f, p99 %.1f, max %.1f\n", percentile(requests, 0.5),
              percentile(requests, 0.99), percentile(requests, 1.0));
  std::printf("full sync per client s: p50 %.2f, p99 %.2f, max %.2f\n", percentile(syncs, 0.5),
              percentile(syncs, 0.99), percentile(syncs, 1.0));
  if (failed > 0) {
    std::fprintf(stderr, "sync_load: FAILED: %d of %d clients failed; %lld of %lld rows were uploaded\n", failed,
                 options.clients, static_cast<long long>(uploaded),
                 static_cast<long long>(options.clients) * options.rows);
    return 1;
  }
  return 0;
}
