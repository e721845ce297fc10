// What travels between a device and the sync service: rows, the paging cursor, the
// request and the reply, with their JSON forms. Numbers are written so that they read
// back as the same double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/types.h"

namespace tesmel::sync {

// One review state on the wire. Older clients omit `s` and `d`; `lr` absent and null
// mean the same.
struct SyncStateRow {
  std::string w;
  std::optional<double> s;
  std::optional<double> d;
  double e = 0;
  std::int64_t i = 0;
  std::int64_t r = 0;
  std::int64_t l = 0;
  std::optional<std::string> lr;
  std::string nr;
  std::vector<core::RatingValue> rc;
  std::int64_t u = 0;

  bool operator==(const SyncStateRow&) const = default;
};

// The service's paging position; opaque to the client.
struct SyncCursor {
  double since = 0;
  std::string sinceWord;
};

struct SyncRequestBody {
  std::string k;  // serverHash of the key, never the key
  SyncCursor cursor;
  std::vector<SyncStateRow> changes;
};

struct SyncResponseBody {
  double now = 0;
  std::vector<SyncStateRow> changes;
  std::int64_t dropped = 0;
  bool more = false;
  std::optional<SyncCursor> cursor;  // nullopt: keep the current cursor
};

// Every member filled, `s` and `d` always present, `lr` null for a never-graded word.
SyncStateRow toRow(const core::ReviewState& state);

// The state a winning row stands for. Difficulty is never replaced by 0 or a missing
// value (it cannot be rebuilt): it falls back to `local`'s, then 0. Decides nothing.
core::ReviewState fromRow(const SyncStateRow& row, const core::ReviewState* local = nullptr);

std::string writeRequest(const SyncRequestBody& body);

// Reads a reply. Members not listed above are ignored; a body that is not JSON, or whose
// listed members have the wrong type, is an error saying where.
Result<SyncResponseBody> parseResponse(std::string_view json);

}  // namespace tesmel::sync
