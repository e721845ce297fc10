// The one way blocking work leaves the main loop and comes back: a `Worker` owns one thread
// that runs jobs one at a time, in the order they were posted, and hands each job's
// continuation to the GLib main loop (the GTK main loop in the application), in the same
// order. Services take the narrower `Post` so that tests can run jobs when they choose.
// CPU fan-out over the dictionary is a different job: core/parallel.h.
#pragma once

#include <cassert>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tesmel::platform {

// Runs `work` away from the main loop, then `then` on the main loop.
using Post = std::function<void(std::function<void()> work, std::function<void()> then)>;

// True on the thread that runs the main loop: the thread that started the process.
bool onMainLoop();

// Runs `task` on the main loop, from any thread, after the tasks handed over before it.
void toMainLoop(std::function<void()> task);

class Worker {
 public:
  Worker();
  // Finishes the jobs already posted; their continuations run only if the loop turns again.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs `work` on the worker's thread, then `then` on the main loop.
  void post(std::function<void()> work, std::function<void()> then);
  // Runs `job` on the worker's thread, then `then` with its value on the main loop.
  template <class T>
  void run(std::function<T()> job, std::function<void(T)> then) {
    auto value = std::make_shared<std::optional<T>>();
    post([job = std::move(job), value] { value->emplace(job()); },
         [then = std::move(then), value] { then(std::move(**value)); });
  }
  // This worker as a `Post`; the worker must outlive it.
  Post poster();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tesmel::platform

// Code that touches state owned by the main loop says so; debug builds check it.
#define TESMEL_ASSERT_MAIN_LOOP() assert(::tesmel::platform::onMainLoop())
