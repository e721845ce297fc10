// Token buckets per client address: each address may make `perMinute` requests a minute,
// in bursts of up to a minute's worth. Kept in this process's memory.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tesmel::server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // perMinute 0 admits everything.
  explicit RateLimiter(int perMinute) : perMinute_(perMinute) {}

  // 0 when the request may go ahead, else the whole seconds until it may.
  int admit(const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point at;
  };

  int perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace tesmel::server
