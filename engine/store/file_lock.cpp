#include "engine/store/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "engine/store/store_cause.h"

namespace tesmel::store {
namespace {

// The locks this process holds, by file identity (device, inode).
std::mutex registryMutex;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<FileLock>>& registry() {
  static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<FileLock>> locks;
  return locks;
}

}  // namespace

Result<std::shared_ptr<FileLock>> FileLock::acquire(const std::filesystem::path& path) {
  const std::lock_guard<std::mutex> guard(registryMutex);
  // Held already by this process: shared, without opening the file again (closing a second
  // descriptor would drop SQLite's record locks on it).
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (auto shared = registry()[{info.st_dev, info.st_ino}].lock()) return shared;
  }
  // Read-only is enough for flock, and leaves a read-only file to be found out by SQLite.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    return Error::storage("progress store: cannot open " + path.string() + ": " + std::strerror(error),
                          std::string(storeCauseName(causeOfErrno(error))));
  }
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return Error::storage("progress store: cannot read " + path.string() + ": " + std::strerror(error));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      return Error::storage("progress store: another Tesmel is using " + path.string(),
                            std::string(storeCauseName(StoreCause::inUse)));
    }
    return Error::storage("progress store: cannot lock " + path.string() + ": " + std::strerror(error));
  }
  auto lock = std::shared_ptr<FileLock>(new FileLock(fd));
  registry()[{info.st_dev, info.st_ino}] = lock;
  return lock;
}

// Closed after every connection that shares it: closing a descriptor drops the process's
// POSIX record locks on the file, which SQLite's open connections would otherwise lose.
FileLock::~FileLock() { ::close(fd_); }

}  // namespace tesmel::store
