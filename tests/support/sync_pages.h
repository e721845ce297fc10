// Sync replies written and sync requests read by tests that stand in for the service.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/types.h"
#include "engine/sync/protocol.h"

namespace tesmel::test {

// A /v1/sync reply page carrying `states`.
inline std::string page(const std::vector<core::ReviewState>& states, bool more, std::optional<sync::SyncCursor> cursor) {
  // Rows go through the real request writer, so a reply encodes them exactly as the client's own
  // requests do.
  std::vector<sync::SyncStateRow> rows;
  for (const auto& state : states) rows.push_back(sync::toRow(state));
  const std::string request = sync::writeRequest({"", {}, rows});
  // The reply reuses the request's text from its "changes" key up to, but not counting, its final
  // closing brace; this relies on "changes" being the last member the writer emits, as the client
  // test's expected bodies show.
  const auto at = request.find("\"changes\":");
  std::string body = R"({"now":0,"dropped":0,"more":)" + std::string(more ? "true" : "false") + R"(,"cursor":)";
  // A cursor's since is cast to an integer before it is written; no cursor gives "null".
  body += cursor ? R"({"since":)" + std::to_string(static_cast<std::int64_t>(cursor->since)) + R"(,"sinceWord":")" +
                       cursor->sinceWord + "\"}"
                 : "null";
  return body + "," + request.substr(at, request.size() - 1 - at) + "}";
}

struct Uploaded {
  std::vector<std::string> words;
  std::vector<std::int64_t> times;
  double since = 0;
  std::string sinceWord;
};

inline Uploaded uploaded(const std::string& body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root = parser.parse(body);
  Uploaded out;
  for (simdjson::dom::element row : root["changes"].get_array()) {
    out.words.emplace_back(std::string_view(row["w"].get_string()));
    out.times.push_back(row["u"].get_int64());
  }
  simdjson::dom::element since = root["since"];
  // since may come back as an integer or a double; either is read as a double.
  out.since = since.is_int64() ? static_cast<double>(since.get_int64().value()) : since.get_double().value();
  out.sinceWord = std::string(std::string_view(root["sinceWord"].get_string()));
  return out;
}

}  // namespace tesmel::test
