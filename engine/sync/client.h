// SyncClient: one exchange with the sync service per call, classified. Keeps no state
// between calls and retries nothing. Blocking: call it from a worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/platform/http_client.h"
#include "engine/sync/protocol.h"

namespace tesmel::sync {

// "Linux" where a build for another desktop names its own; the version is the protocol's.
inline constexpr std::string_view USER_AGENT = "Tesmel/0.1.1 (sync; Linux)";
inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{30'000};

// `badReply`: a 200 whose body is not a sync reply. It is not one of the service's
// refusals, but like a lost connection it is shown as a communication failure.
enum class SyncErrorKind { notConfigured, rateLimited, badRequest, server, transport, badReply };

struct SyncError {
  SyncErrorKind kind;
  std::string message;        // Japanese, shown to the learner as it is
  std::int64_t retryAfter = 0;  // seconds; 0 unless rateLimited
  std::string detail{};       // for logs: the transport's or reader's own words
};

using SyncPostResult = std::variant<SyncResponseBody, SyncError>;

class SyncClient {
 public:
  // `endpoint`: the full URL of the service's /v1/sync; empty: sync is not configured.
  SyncClient(std::string endpoint, const platform::HttpClient& http) : endpoint_(std::move(endpoint)), http_(http) {}

  bool isConfigured() const { return !endpoint_.empty(); }
  const std::string& endpoint() const { return endpoint_; }

  // One POST of `body`; the reply, or the error that classifies the answer.
  SyncPostResult post(const SyncRequestBody& body) const;

  // Asks the service to delete everything filed under `hash`; true only when it answered
  // 2xx. Never fails otherwise: not configured, refused or unreachable are all false.
  bool deleteServerData(std::string_view hash) const;

 private:
  std::string endpoint_;
  const platform::HttpClient& http_;
};

// The /v1/delete URL beside a /v1/sync endpoint; any other endpoint is used unchanged.
std::string deleteUrl(std::string_view endpoint);

}  // namespace tesmel::sync
