#include "engine/core/parallel.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace tesmel::core {
namespace {

// What the threads of one call share. Helpers hold it on their own, as one may start only
// after the call has returned: it then finds no piece left and touches nothing else.
struct Pieces {
  std::size_t count = 0;
  const std::function<void(std::size_t)>* task = nullptr;  // valid while a piece is unfinished
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};

  void drain() {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      (*task)(i);
      finished.fetch_add(1);
      finished.notify_all();
    }
  }
};

}  // namespace

void forEachInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task) {
  auto pieces = std::make_shared<Pieces>();
  pieces->count = count;
  pieces->task = &task;
  const std::size_t wanted = std::min<std::size_t>({threads, corePartCount(), count});
  for (std::size_t i = 1; i < wanted; ++i) {
    try {
      // Not joined: on a busy machine a helper may wait a whole time slice before it starts,
      // and waiting for it would cost more than the pieces it was started for.
      std::thread([pieces] { pieces->drain(); }).detach();
    } catch (const std::system_error&) {
      break;  // no thread to be had: the others, or this one, take its share
    }
  }
  pieces->drain();
  // Only pieces a helper has taken are left; wait for them to finish.
  for (std::size_t done = pieces->finished.load(); done < count; done = pieces->finished.load()) {
    pieces->finished.wait(done);
  }
}

}  // namespace tesmel::core
