// The engine's HTTP client for the sync and account services. Each call is one blocking
// request (run it on a worker thread); nothing is retried. A URL the gate refuses fails
// before any connection is made, and redirects are never followed, so every byte goes to
// a URL the gate has seen.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.h"

namespace tesmel::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Where a large response body goes instead of HttpResponse::body, as it arrives (on the
// requesting thread).
struct HttpBodySink {
  // Once, before the first piece: the status and the announced length (-1: none sent).
  std::function<void(int status, std::int64_t length)> start;
  // Each piece; false ends the request with an error.
  std::function<bool(std::string_view piece)> piece;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;  // sent as given, User-Agent included
  std::string body;
  std::chrono::milliseconds connectTimeout{10'000};
  const HttpBodySink* sink = nullptr;  // none: the body is collected in the response
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // names in lower case, in the order received
  std::string body;
};

// How long a request may receive nothing before it fails: a server that accepts and never
// answers would otherwise hold a sync pass or an account action forever. A slow transfer
// that keeps receiving is never cut. The transport averages its speed over its last few
// seconds, so a request fails up to about six seconds after the time-out.
inline constexpr std::chrono::seconds SILENCE_TIMEOUT{30};

class HttpClient {
 public:
  // `allowed` decides, for each URL, whether it may be requested at all.
  explicit HttpClient(std::function<bool(std::string_view url)> allowed,
                      std::chrono::seconds silenceTimeout = SILENCE_TIMEOUT)
      : allowed_(std::move(allowed)),
        silenceTimeout_(silenceTimeout),
        stopped_(std::make_shared<std::atomic<bool>>(false)) {}

  // Any reply with a status is a response, whatever the status; a refused URL, a failed
  // connection or a broken transfer is an error saying which.
  Result<HttpResponse> send(const HttpRequest& request) const;

  // Ends every request of this client and its copies, in flight or later, with an error,
  // so that closing the application need not wait for the silence time-out.
  void stop() const { stopped_->store(true); }

 private:
  std::function<bool(std::string_view)> allowed_;
  std::chrono::seconds silenceTimeout_;
  std::shared_ptr<std::atomic<bool>> stopped_;  // shared by copies
};

}  // namespace tesmel::platform
