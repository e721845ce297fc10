// The HTTP face of the service: routes, client addresses, rate limits, size limits and
// time-outs, and one log line per request that holds no secret.
#pragma once

#include <memory>

#include "engine/core/result.h"
#include "server/account_service.h"
#include "server/settings.h"
#include "server/storage.h"

namespace tesmel::server {

class HttpService {
 public:
  // `addressKey` keys the hash under which client addresses are counted.
  HttpService(Storage& storage, AccountService& accounts, const Settings& settings, std::string addressKey);
  ~HttpService();

  // Binds the listening socket and returns the port (the chosen one when asked for 0).
  Result<int> bind();
  // Serves until stop(); returns false when serving failed.
  bool run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tesmel::server
