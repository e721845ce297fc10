// Building sync request bodies and reading sync replies in tests.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json_writer.h"

namespace tesmel::server::testing {

struct TestRow {
  std::string w;
  std::int64_t u = 1;
  std::optional<double> s = 1.5;
  std::optional<double> d = 5.0;
  double e = 2.5;
  std::optional<std::string> lr = std::string("2024-01-01");
  std::string nr = "2024-01-04";
  std::vector<int> rc = {3};
};

inline std::string rowJson(const TestRow& row) {
  JsonWriter json;
  json.beginObject().key("w").value(row.w);
  if (row.s) json.key("s").value(*row.s);
  if (row.d) json.key("d").value(*row.d);
  json.key("e").value(row.e).key("i").value(3).key("r").value(1).key("l").value(0);
  if (row.lr) json.key("lr").value(*row.lr);
  json.key("nr").value(row.nr).key("rc").beginArray();
  for (int grade : row.rc) json.value(grade);
  json.endArray().key("u").value(row.u).endObject();
  return json.take();
}

// A /v1/sync body; `rows` are JSON texts so that tests can send malformed ones.
inline std::string syncBody(const std::string& hash, std::int64_t since, const std::string& sinceWord,
                            const std::vector<std::string>& rows) {
  JsonWriter json;
  json.beginObject().key("k").value(hash).key("since").value(since).key("sinceWord").value(sinceWord);
  json.key("changes").beginArray();
  for (const auto& row : rows) json.raw(row);
  json.endArray().endObject();
  return json.take();
}

inline std::vector<std::string> rowsJson(const std::vector<TestRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(rowJson(row));
  return out;
}

struct SyncPageSeen {
  std::vector<std::string> words;
  std::vector<std::int64_t> updated;
  std::int64_t dropped = 0;
  bool more = false;
  bool hasCursor = false;
  std::int64_t since = 0;
  std::string sinceWord;
};

inline SyncPageSeen readPage(const std::string& body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root = parser.parse(body);
  SyncPageSeen page;
  for (simdjson::dom::element row : root["changes"].get_array()) {
    page.words.emplace_back(std::string_view(row["w"]));
    page.updated.push_back(std::int64_t(row["u"]));
  }
  page.dropped = std::int64_t(root["dropped"]);
  page.more = bool(root["more"]);
  if (!root["cursor"].is_null()) {
    page.hasCursor = true;
    page.since = std::int64_t(root["cursor"]["since"]);
    page.sinceWord = std::string(std::string_view(root["cursor"]["sinceWord"]));
  }
  return page;
}

}  // namespace tesmel::server::testing
