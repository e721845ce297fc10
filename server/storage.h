// What the service keeps: sync rows per serverHash, accounts, sessions and one-time codes.
// Two implementations (SQLite, PostgreSQL) keep the same promises; every method is safe to
// call from many request threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "server/rate_limiter.h"
#include "server/sync_protocol.h"

namespace tesmel::server {

// One page of rows after a cursor, as the storage found it.
struct SyncPage {
  std::vector<SyncRow> rows;
  bool more = false;
  std::optional<SyncCursor> cursor;
  // Set when storing the changes would have left more rows under the key than allowed:
  // nothing was stored and the page is empty.
  bool overRowCap = false;
};

struct Challenge {
  std::string idHash;     // SHA-256 of the challenge id handed to the client
  std::string emailHash;  // keyed hash of the normalized address; the address is not kept
  std::string codeHash;   // keyed hash of the challenge id and the code
  std::int64_t createdAt = 0;
  std::int64_t expiresAt = 0;
};

struct Account {
  std::int64_t id = 0;
  std::string emailHash;
  std::int64_t createdAt = 0;
  std::int64_t lastSeen = 0;
  std::optional<std::string> tesmelSecret;  // sealed
};

// The outcome of presenting a code for a challenge.
struct CodeCheck {
  bool accepted = false;
  std::string emailHash;  // set when accepted
};

class Storage {
 public:
  virtual ~Storage() = default;

  // Applies `changes` under `hash` by last writer wins on `u` (an equal `u` keeps the
  // stored row; a missing or zero `d` keeps the stored difficulty) and returns, in the
  // same atomic step, at most `pageRows` rows stored after `cursor` in storage order.
  // Rows this call stored are not returned (the caller has them); the cursor moves past
  // them when the page reaches the end. Either every change is stored or none is; none
  // is when the key would then hold more than `rowCap` rows.
  virtual Result<SyncPage> sync(const std::string& hash, const std::vector<SyncRow>& changes,
                                const SyncCursor& cursor, std::size_t pageRows, std::size_t rowCap) = 0;
  // Removes every row stored under `hash`.
  virtual Status deleteRows(const std::string& hash) = 0;

  // Stores `challenge` unless `limit` challenges (0: no limit) were already made for its
  // address at or after `since`, counting and storing in one atomic step so simultaneous
  // requests cannot all pass the count. Returns nullopt when stored, else the creation
  // time of the oldest challenge counted.
  virtual Result<std::optional<std::int64_t>> addChallenge(const Challenge& challenge, std::int64_t since,
                                                           int limit) = 0;
  // Atomically checks `codeHash` against the challenge: a challenge is accepted at most
  // once, before it expires and within `maxAttempts` presented codes.
  virtual Result<CodeCheck> presentCode(const std::string& idHash, const std::string& codeHash,
                                        std::int64_t now, int maxAttempts) = 0;
  // Opens a session for the address's account, creating the account on first use.
  // Returns true when the account was created.
  virtual Result<bool> openSession(const std::string& emailHash, const std::string& tokenHash,
                                   const std::string& label, std::int64_t now) = 0;
  // The account of a session token that was last used at or after `usedSince`; the
  // session and the account are marked as used at `now`. An older session has expired.
  virtual Result<std::optional<Account>> accountForToken(const std::string& tokenHash,
                                                         std::int64_t now, std::int64_t usedSince) = 0;
  // Replaces the sealed tesmel secret only while it still is `expected`; false otherwise.
  virtual Result<bool> replaceTesmelSecret(std::int64_t accountId,
                                           const std::optional<std::string>& expected,
                                           const std::string& sealed) = 0;
  virtual Status endSession(const std::string& tokenHash) = 0;
  // Removes the account with its sessions.
  virtual Status deleteAccount(std::int64_t accountId) = 0;
  // Removes accounts last seen before `accountCutoff`, sessions last used before
  // `sessionCutoff` and what else has gone stale by `now` (old challenges, rate counters).
  // Returns the number of accounts removed.
  virtual Result<std::int64_t> removeIdle(std::int64_t accountCutoff, std::int64_t sessionCutoff,
                                          std::int64_t now) = 0;

  // The sealed tesmel secrets of every account that holds one, as Accounts with
  // `emailHash` and `tesmelSecret` set.
  virtual Result<std::vector<Account>> lockers() = 0;
  // Removes the rows of keys last uploaded to before `untouchedBefore` whose hash is not in
  // `kept`; each key keeps its change counter, so a device that returns later still pages
  // correctly. Returns the number of keys whose rows were removed.
  virtual Result<std::int64_t> expireKeys(std::int64_t untouchedBefore, const std::vector<std::string>& kept) = 0;

  // A rate limit of `perMinute` requests per client for the requests called `name`,
  // counted wherever every process serving this store sees the same count.
  virtual std::unique_ptr<RateLimiter> rateLimiter(const std::string& name, int perMinute) = 0;
};

// When a SQLite store makes its commits durable. Full: the log is synced at every commit,
// so an acknowledged upload survives a crash of the machine. Normal: the log is synced
// only when it is copied back into the file; an acknowledged upload survives a crash of
// the process, but the last commits before a power loss or kernel crash may be lost.
enum class SqliteSync { Full, Normal };

// Opens the store named by a --database value ("sqlite:PATH" or "postgresql://...",
// "postgres://..."), creating its tables when they are missing.
Result<std::unique_ptr<Storage>> openStorage(const std::string& url, int poolSize,
                                             SqliteSync sqliteSync = SqliteSync::Full);

// Computes the page and its cursor from rows read after `since` (at most pageRows + 1,
// in storage order), given the range of change numbers this request stored.
SyncPage pageFrom(std::vector<std::pair<std::int64_t, SyncRow>> rows, std::size_t pageRows,
                  std::int64_t since, std::int64_t ownFirst, std::int64_t ownLast,
                  const std::string& ownLastWord);

}  // namespace tesmel::server
