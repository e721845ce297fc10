// An exclusive lock on a file, held by one process at a time: a second process (another
// Tesmel on the same profile) cannot take it while this one lives. Within one process
// every holder of the same file shares one lock, so connections of one process coexist.
#pragma once

#include <filesystem>
#include <memory>

#include "engine/core/result.h"

namespace tesmel::store {

class FileLock {
 public:
  // Takes the lock on `path`, creating the file when absent; does not wait. Fails with
  // reason "inUse" when another process holds it, or with the cause of a file that cannot
  // be opened or created ("noPermission", "noSpace").
  static Result<std::shared_ptr<FileLock>> acquire(const std::filesystem::path& path);

  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tesmel::store
