// Work split across the machine's cores: the caller cuts it into parts that share nothing
// and each part runs on a thread of its own. Used where a one-time build over the whole
// dictionary would otherwise keep one core busy while the others wait.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace tesmel::core {

// How many parts to cut work into: one per core.
inline std::size_t corePartCount() { return std::max(1U, std::thread::hardware_concurrency()); }

// Runs `work` on every part, the first on this thread and the others on threads of their
// own; a part whose thread cannot be had runs here. Returns when every part is done.
template <class Part, class Work>
void forEachPart(std::span<Part> parts, Work work) {
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    try {
      threads.emplace_back(work, std::ref(parts[i]));
    } catch (const std::system_error&) {
      work(parts[i]);
    }
  }
  if (!parts.empty()) work(parts[0]);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace tesmel::core
