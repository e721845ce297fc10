// One worker thread for blocking calls that must not hold up the window (the credential
// store): jobs run one at a time in the order they were posted, and each result is handed
// back on the GTK main loop, in the same order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/result.h"

namespace tesmel::host {

class SerialWorker {
 public:
  using Job = std::function<Result<std::string>()>;
  using Done = std::function<void(Result<std::string>)>;

  SerialWorker();
  // Finishes the jobs already posted; their results are dropped.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Runs `job` on the worker thread, then `done` with its result on the main loop.
  void post(Job job, Done done);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<Job, Done>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tesmel::host
