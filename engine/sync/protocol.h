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
#include "engine/sync/sync_row.h"

namespace tesmel::sync {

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
