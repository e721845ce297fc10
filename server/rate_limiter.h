// Rate limits per client: each client may make `perMinute` requests a minute, in bursts
// of up to a minute's worth (a token bucket per client).
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tesmel::server {

class RateLimiter {
 public:
  virtual ~RateLimiter() = default;
  // 0 when the client's request may go ahead, else the whole seconds until it may.
  virtual int admit(const std::string& client) = 0;
};

// Buckets kept in this process's memory: right for a store that one process serves.
class MemoryRateLimiter final : public RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // perMinute 0 admits everything.
  explicit MemoryRateLimiter(int perMinute) : perMinute_(perMinute) {}

  int admit(const std::string& client) override { return admit(client, Clock::now()); }
  int admit(const std::string& client, Clock::time_point now);

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point at;
  };

  int perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// The whole seconds until a bucket holding `tokens` (below 1) has refilled to 1.
int secondsUntilToken(double tokens, double perSecond);

}  // namespace tesmel::server
