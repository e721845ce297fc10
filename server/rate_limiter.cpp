/*
 * Keeps one token bucket per client, refilled continuously at perMinute/60 tokens a second up to
 * perMinute. Each admitted request spends one token. One mutex guards the whole map, so admit
 * calls from different threads are serialized.
 */
#include "server/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace tesmel::server {

namespace {
// Above this many addresses, buckets that have filled up again are forgotten.
constexpr std::size_t PRUNE_ABOVE = 100'000;
}

int MemoryRateLimiter::admit(const std::string& client, Clock::time_point now) {
  if (perMinute_ <= 0) return 0;
  const double capacity = perMinute_;
  const double perSecond = perMinute_ / 60.0;
  std::lock_guard lock(mutex_);
  // A bucket that would be full by now acts exactly like a fresh one, so dropping it changes no
  // later answer.
  if (buckets_.size() > PRUNE_ABOVE) {
    std::erase_if(buckets_, [&](const auto& entry) {
      std::chrono::duration<double> idle = now - entry.second.at;
      return entry.second.tokens + idle.count() * perSecond >= capacity;
    });
  }
  auto [it, fresh] = buckets_.try_emplace(client, Bucket{capacity, now});
  Bucket& bucket = it->second;
  if (!fresh) {
    std::chrono::duration<double> elapsed = now - bucket.at;
    bucket.tokens = std::min(capacity, bucket.tokens + elapsed.count() * perSecond);
    bucket.at = now;
  }
  if (bucket.tokens >= 1) {
    bucket.tokens -= 1;
    return 0;
  }
  return secondsUntilToken(bucket.tokens, perSecond);
}

int secondsUntilToken(double tokens, double perSecond) {
  // Example: perMinute 6 gives 0.1 a second; 0.25 tokens needs 0.75 / 0.1 = 7.5 seconds, rounded
  // up to 8. The result is never below 1.
  return std::max(1, static_cast<int>(std::ceil((1 - tokens) / perSecond)));
}

}  // namespace tesmel::server
