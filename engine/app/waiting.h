// Callbacks waiting for something built once and shared (a lazily read file, an index, a
// computation under way).
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tesmel::app {

// Runs the callbacks waiting, emptying the list first so that a callback may wait again.
inline void runWaiting(std::vector<std::function<void()>>& waiting) {
  auto callbacks = std::move(waiting);
  waiting.clear();
  for (auto& callback : callbacks) callback();
}

}  // namespace tesmel::app
