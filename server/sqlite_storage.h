// Storage in one SQLite file (WAL journal, commits synced as `sync` says), one connection per
// request thread for reads; sync batches that arrive together are written by one thread
// in one commit.
#pragma once

#include <memory>
#include <string>

#include "server/storage.h"

namespace tesmel::server {

Result<std::unique_ptr<Storage>> openSqliteStorage(const std::string& path, SqliteSync sync);

}  // namespace tesmel::server
