#include "engine/platform/worker.h"

#include <glib.h>

namespace tesmel::platform {
namespace {

// Static initialisation runs on the thread that starts the process, before main().
const std::thread::id MAIN_THREAD = std::this_thread::get_id();

}  // namespace

bool onMainLoop() { return std::this_thread::get_id() == MAIN_THREAD; }

void toMainLoop(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  // Idle sources of one priority run in the order they were added, which keeps the
  // continuations in the order of their jobs.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(), [](gpointer data) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)); });
}

Worker::Worker() : thread_([this] { loop(); }) {}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Worker::post(std::function<void()> work, std::function<void()> then) {
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace_back(std::move(work), std::move(then));
  }
  wake_.notify_one();
}

Post Worker::poster() {
  return [this](std::function<void()> work, std::function<void()> then) { post(std::move(work), std::move(then)); };
}

void Worker::loop() {
  for (;;) {
    std::pair<std::function<void()>, std::function<void()>> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      next = std::move(jobs_.front());
      jobs_.pop_front();
    }
    next.first();
    toMainLoop(std::move(next.second));
  }
}

}  // namespace tesmel::platform
