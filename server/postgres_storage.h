// Storage in PostgreSQL, for deployments that run several stateless service processes over
// one database. Writers to one sync key are serialized by a row lock on that key, so the
// change numbers that page the key's rows are handed out in commit order.
#pragma once

#include <memory>
#include <string>

#include "server/storage.h"

namespace tesmel::server {

// `poolSize` bounds the connections this process opens.
Result<std::unique_ptr<Storage>> openPostgresStorage(const std::string& url, int poolSize);

}  // namespace tesmel::server
