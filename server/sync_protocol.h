// The sync service's request and reply bodies: reading and checking what a client sent,
// writing what the service answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/result.h"
#include "engine/sync/sync_row.h"

namespace tesmel::server {

// One review state as the service stores and returns it. `s` and `d` are absent when
// the writer did not send them; `lr` is absent for a never-graded word.
using SyncRow = sync::SyncStateRow;

// The service's paging position. `since` is the service's change number for the key:
// rows are paged in the order in which the service stored them, so a row stored late
// with an old `u` is still delivered to every device.
struct SyncCursor {
  std::int64_t since = 0;
  std::string sinceWord;
};

struct SyncRequest {
  std::string hash;
  SyncCursor cursor;
  std::vector<SyncRow> changes;  // valid rows only, one per word (the winner within the request)
  std::int64_t dropped = 0;      // rows discarded as invalid
};

// Why a request was refused: `status` 400 or 413 and the `detail` text for the client.
struct RequestFault {
  int status = 400;
  std::string detail;
};

struct SyncReply {
  std::int64_t now = 0;
  std::vector<SyncRow> changes;
  std::int64_t dropped = 0;
  bool more = false;
  std::optional<SyncCursor> cursor;
};

// Reads a /v1/sync body. `now` bounds `u`: rows stamped more than a day ahead of the
// service's clock are dropped, since such a row would win every later write.
std::variant<SyncRequest, RequestFault> parseSyncRequest(std::string_view body, std::int64_t now);

// Reads a /v1/delete body and returns its `k`.
std::variant<std::string, RequestFault> parseDeleteRequest(std::string_view body);

std::string writeSyncReply(const SyncReply& reply);

// `{"detail": ...}` for 400 and 413 replies.
std::string detailBody(std::string_view detail);

}  // namespace tesmel::server
