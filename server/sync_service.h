// POST /v1/sync and POST /v1/delete: the sync service's two operations, independent of HTTP.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/reply.h"
#include "server/storage.h"

namespace tesmel::server {

// Rows returned per reply page.
inline constexpr std::size_t SYNC_PAGE_ROWS = 2000;

// Stores the request's valid changes and answers the page after its cursor; 413 when
// the key would hold more than `rowCap` rows.
Reply handleSync(Storage& storage, std::string_view body, std::int64_t now, std::size_t rowCap);

// Removes every row stored under the request's `k`.
Reply handleDelete(Storage& storage, std::string_view body);

}  // namespace tesmel::server
