/*
 * Checks that forEachInParallel calls the body exactly once for each index below count, for any
 * thread count including 0. With one thread, every call runs on the calling thread in index order.
 */
#include "engine/core/parallel.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

TEST(ForEachInParallel, EveryPieceOnceWhateverTheThreads) {
  for (const unsigned threads : {0U, 1U, 3U, 64U}) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{500}}) {
      // The counters are atomic because the body may run on several threads at once.
      std::vector<std::atomic<int>> calls(count);
      forEachInParallel(count, threads, [&](std::size_t i) { calls[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << threads << " threads, piece " << i;
    }
  }
}

TEST(ForEachInParallel, OneThreadRunsHereInOrder) {
  const auto here = std::this_thread::get_id();
  std::vector<std::size_t> order;
  forEachInParallel(5, 1, [&](std::size_t i) {
    EXPECT_EQ(std::this_thread::get_id(), here);
    order.push_back(i);
  });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace tesmel::core
