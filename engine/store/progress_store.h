// The local store of everything the application remembers between runs, apart from
// secrets: one review state per word, and typed settings. One SQLite file, WAL journal,
// full synchronous commits: a write that returned success survives a crash.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tesmel::store {

class FileLock;

// A settings value: null, number, boolean or string. A stored null is a value of its own,
// distinct from an absent key.
using MetaValue = std::variant<std::nullptr_t, double, bool, std::string>;

class ProgressStore {
 public:
  // Opens the database at `path`, creating it (and its folder) when absent, and holds an
  // exclusive lock on it for this process. A file that is damaged, from a newer Tesmel or
  // not a Tesmel progress database is an error, and nothing is written to it. Every
  // failure carries its StoreCause (store_cause.h) as the error's reason.
  static Result<ProgressStore> open(const std::filesystem::path& path);
  // A second connection to this store's file, for a thread of its own. The file was checked
  // when this one opened, so the whole-file integrity scan is not run again.
  Result<ProgressStore> anotherConnection() const;

  ProgressStore(ProgressStore&&) noexcept;
  ProgressStore& operator=(ProgressStore&&) noexcept;
  ~ProgressStore();

  // Every stored state, ids in UTF-16 code-unit order. A row stored without stability or
  // difficulty reads them as 0.
  Result<std::vector<core::ReviewState>> all();
  // Writes every state in one transaction, each replacing its word's row; an empty list
  // writes nothing.
  Status put(std::span<const core::ReviewState> states);
  // Like put, but a state replaces its word's stored row only when its updatedAt is
  // greater: decided inside the transaction, so a newer row written meanwhile (by any
  // connection) is never replaced by an older one.
  Status putNewer(std::span<const core::ReviewState> states);
  // Deletes every state; settings stay.
  Status clear();

  // The stored value, or `fallback` when the key is absent.
  Result<MetaValue> meta(std::string_view key, const MetaValue& fallback);
  Status setMeta(std::string_view key, const MetaValue& value);
  // Deletes the key; an absent key is no error.
  Status removeMeta(std::string_view key);

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Connection;
  ProgressStore(std::unique_ptr<Connection> connection, std::filesystem::path path);
  // With `lock`, a further connection under the lock already held (and no integrity scan).
  static Result<ProgressStore> open(const std::filesystem::path& path, std::shared_ptr<FileLock> lock);
  Status write(sqlite3_stmt* statement, std::span<const core::ReviewState> states);

  std::unique_ptr<Connection> db_;
  std::filesystem::path path_;
};

// The file name inside the user's data folder ($XDG_DATA_HOME/tesmel/).
inline constexpr std::string_view PROGRESS_FILE_NAME = "progress.sqlite3";

// Moves a progress file that cannot be used, with its journal files, aside in its folder
// under a dated name no file has yet ("progress-damaged-20261217-101809.sqlite3", the
// local time of `now`): never deleted, so that it can still be looked into or restored.
// Returns the new path.
Result<std::filesystem::path> moveAside(const std::filesystem::path& file, std::string_view label, std::time_t now);

}  // namespace tesmel::store
