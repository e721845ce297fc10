// What the load generators share: the sync request body of a run of dictionary words, the
// HTTP client set up as a device's, and percentiles.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/json_writer.h"

namespace tesmel::bench {

// A /v1/sync body uploading words `first` to `first + count - 1`, word i updated at `updatedAt(i)`.
inline std::string loadSyncBody(const std::string& hash, std::int64_t since, const std::string& sinceWord, int first,
                                int count, double stability, const std::function<std::int64_t(int)>& updatedAt) {
  JsonWriter json;
  json.beginObject().key("k").value(hash).key("since").value(since).key("sinceWord").value(sinceWord);
  json.key("changes").beginArray();
  for (int i = first; i < first + count; ++i) {
    json.beginObject();
    json.key("w").value("word" + std::to_string(i));
    json.key("s").value(stability).key("d").value(5.25).key("e").value(2.5);
    json.key("i").value(4).key("r").value(3).key("l").value(1);
    json.key("lr").value("2026-01-10").key("nr").value("2026-01-14");
    json.key("rc").beginArray().value(3).value(1).value(4).endArray();
    json.key("u").value(updatedAt(i));
    json.endObject();
  }
  json.endArray().endObject();
  return json.take();
}

inline httplib::Client loadClient(int port) {
  httplib::Client http("127.0.0.1", port);
  http.set_keep_alive(true);
  http.set_read_timeout(120, 0);
  http.set_connection_timeout(10, 0);
  // Like every real client (curl sets it too): without it a request's body waits for the
  // acknowledgement of its header, which the server delays by up to 40 ms.
  http.set_tcp_nodelay(true);
  return http;
}

inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

}  // namespace tesmel::bench
