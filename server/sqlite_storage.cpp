#include "server/sqlite_storage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/wire/recent_text.h"

namespace tesmel::server {
namespace {

constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS sync_keys (
  id INTEGER PRIMARY KEY, k TEXT NOT NULL UNIQUE, seq INTEGER NOT NULL);
-- Added columns (see addMissingColumns): `counted` rows were stored under the key when its
-- change counter stood at `counted_seq`; `touched` is the time of its last upload.
CREATE TABLE IF NOT EXISTS sync_rows (
  key_id INTEGER NOT NULL, w TEXT NOT NULL, s REAL, d REAL, e REAL NOT NULL, i INTEGER NOT NULL,
  r INTEGER NOT NULL, l INTEGER NOT NULL, lr TEXT, nr TEXT NOT NULL, rc TEXT NOT NULL,
  u INTEGER NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (key_id, w)) WITHOUT ROWID;
CREATE UNIQUE INDEX IF NOT EXISTS sync_rows_page ON sync_rows (key_id, seq);
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY, email_hash TEXT NOT NULL UNIQUE, created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL, tesmel_secret TEXT);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL, label TEXT NOT NULL,
  created_at INTEGER NOT NULL, last_used INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS sessions_account ON sessions (account_id);
CREATE TABLE IF NOT EXISTS challenges (
  id_hash TEXT PRIMARY KEY, email_hash TEXT NOT NULL, code_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0, used INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS challenges_email ON challenges (email_hash, created_at);
)sql";

// Upserting many rows per statement saves the statement's start and end for each row
// (opening the cursors of both B-trees, halting, resetting): about a quarter of the
// writer's time per row with one row per statement. A batch is cut into the largest
// of these sizes that fit, so a small sync of 1 to 50 rows takes at most 6 statements.
constexpr std::size_t UPSERT_SIZES[] = {200, 64, 16, 4, 1};
constexpr int UPSERT_COLUMNS = 13;
// Batches of more rows than this (first syncs) are written one per group commit.
constexpr std::size_t LARGE_BATCH_ROWS = 500;
// Log size (in pages) at which the checkpointer copies the log into the database file;
// SQLite's own default threshold.
constexpr int CHECKPOINT_PAGES = 1000;
// Log size (in pages, 64 MiB) past which it is made to start again from its beginning.
constexpr int RESTART_PAGES = 16384;

// The upsert of `rows` rows, bound as consecutive groups of UPSERT_COLUMNS parameters.
std::string upsertSql(std::size_t rows) {
  std::string sql = "INSERT INTO sync_rows (key_id, w, s, d, e, i, r, l, lr, nr, rc, u, seq) VALUES ";
  for (std::size_t row = 0; row < rows; ++row) sql += row == 0 ? "(?,?,?,?,?,?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?,?,?,?,?,?)";
  sql += R"sql(
ON CONFLICT (key_id, w) DO UPDATE SET
  s = excluded.s,
  d = CASE WHEN excluded.d IS NULL OR excluded.d = 0 THEN sync_rows.d ELSE excluded.d END,
  e = excluded.e, i = excluded.i, r = excluded.r, l = excluded.l, lr = excluded.lr,
  nr = excluded.nr, rc = excluded.rc, u = excluded.u, seq = excluded.seq
WHERE excluded.u > sync_rows.u
)sql";
  return sql;
}

// Kept for the process's life: statements are cached by the address of their text.
const std::vector<std::string> UPSERTS = [] {
  std::vector<std::string> sql;
  for (std::size_t rows : UPSERT_SIZES) sql.push_back(upsertSql(rows));
  return sql;
}();

// Hands out the next `?2` change numbers of a key (numbering the key on first use), marks
// it touched at ?3 and returns the key's id, the last number handed out and its last count.
constexpr const char* CLAIM_CHANGE_NUMBERS = R"sql(
INSERT INTO sync_keys (k, seq, touched) VALUES (?1, ?2, ?3)
ON CONFLICT (k) DO UPDATE SET seq = seq + excluded.seq, touched = excluded.touched
RETURNING id, seq, counted, counted_seq
)sql";

// The outcome of a batch that would leave its key over the row cap (change numbers are
// positive, so it cannot be taken for one).
constexpr std::int64_t OVER_ROW_CAP = -1;

constexpr const char* PAGE = R"sql(
SELECT seq, w, s, d, e, i, r, l, lr, nr, rc, u FROM sync_rows
WHERE key_id = (SELECT id FROM sync_keys WHERE k = ?1) AND seq > ?2 AND (seq < ?3 OR seq > ?4)
ORDER BY seq LIMIT ?5
)sql";

// One SQLite connection with its prepared statements, kept for the connection's life:
// preparing a statement costs more than running it on a small batch.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
  }
  // The statement for `sql` (a string constant: it is cached by address), or null.
  sqlite3_stmt* prepared(const char* sql) {
    auto [it, fresh] = statements_.try_emplace(sql, nullptr);
    if (fresh && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &it->second, nullptr) != SQLITE_OK) {
      statements_.erase(it);
      return nullptr;
    }
    return it->second;
  }

  sqlite3* db = nullptr;

 private:
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// A cached statement in use: reset and unbound when it goes out of scope.
class Statement {
 public:
  Statement(Connection& connection, const char* sql)
      : db_(connection.db), stmt_(connection.prepared(sql)) {}
  ~Statement() { reset(); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  void bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  // Text is bound without a copy: every caller's string outlives the statement's use,
  // and the bindings are cleared when the Statement goes out of scope.
  void bind(int index, const std::string& value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  }
  void bind(int index, std::string&&) = delete;  // a temporary would be gone before step()
  void bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }
  template <class T>
  void bind(int index, const std::optional<T>& value) {
    if (value) bind(index, *value); else sqlite3_bind_null(stmt_, index);
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }
  void reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // Ready to run again with every parameter bound anew.
  void rewind() { sqlite3_reset(stmt_); }

  bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  double real(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string text(int col) const {
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  Error error() const { return Error{std::string("database: ") + sqlite3_errmsg(db_)}; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

Status execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    return Error{"database: " + text};
  }
  return success();
}

// Runs a statement without parameters or rows (a transaction's start or end) from the
// connection's cache: parsing it anew each time cost the group writer as much as a
// small batch's upserts.
Status run(Connection& db, const char* sql) {
  Statement st(db, sql);
  if (!st.ok() || st.step() != SQLITE_DONE) return st.error();
  return success();
}

// A write transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& db) : db_(db) { begun_ = run(db, "BEGIN IMMEDIATE").ok(); }
  ~Transaction() { if (begun_) run(db_, "ROLLBACK").ok(); }
  bool begun() const { return begun_; }
  Status commit() {
    auto status = run(db_, "COMMIT");
    if (status.ok()) begun_ = false;
    return status;
  }
 private:
  Connection& db_;
  bool begun_ = false;
};

SyncRow readRow(const Statement& st, int first) {
  SyncRow row;
  row.w = st.text(first);
  if (!st.isNull(first + 1)) row.s = st.real(first + 1);
  if (!st.isNull(first + 2)) row.d = st.real(first + 2);
  row.e = st.real(first + 3);
  row.i = st.integer(first + 4);
  row.r = st.integer(first + 5);
  row.l = st.integer(first + 6);
  if (!st.isNull(first + 7)) row.lr = st.text(first + 7);
  row.nr = st.text(first + 8);
  row.rc = wire::parseRecentText(st.text(first + 9));
  row.u = st.integer(first + 10);
  return row;
}

// Runs `sql` (adding `column` to `table`) when a file made by an older version lacks it.
Status addColumn(Connection& db, const char* table, const char* column, const char* sql) {
  Statement present(db, "SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2");
  if (!present.ok()) return present.error();
  std::string tableName = table, columnName = column;
  present.bind(1, tableName);
  present.bind(2, columnName);
  if (present.step() != SQLITE_ROW) return present.error();
  bool found = present.integer(0) == 1;
  present.reset();  // a pending statement would lock the table against ALTER
  return found ? success() : execute(db.db, sql);
}

Status addMissingColumns(Connection& db) {
  // Sessions made before they expired count as last used when they were opened.
  auto status = addColumn(db, "sessions", "last_used",
                          "ALTER TABLE sessions ADD COLUMN last_used INTEGER NOT NULL DEFAULT 0; "
                          "UPDATE sessions SET last_used = created_at;");
  // Counted 0 rows at change number 0: the change counter itself bounds the rows.
  if (status) status = addColumn(db, "sync_keys", "counted",
                                 "ALTER TABLE sync_keys ADD COLUMN counted INTEGER NOT NULL DEFAULT 0; "
                                 "ALTER TABLE sync_keys ADD COLUMN counted_seq INTEGER NOT NULL DEFAULT 0;");
  // Keys uploaded to before touches were kept count as touched at the upgrade.
  if (status) status = addColumn(db, "sync_keys", "touched",
                                 "ALTER TABLE sync_keys ADD COLUMN touched INTEGER NOT NULL DEFAULT 0; "
                                 "UPDATE sync_keys SET touched = CAST(strftime('%s','now') AS INTEGER);");
  return status;
}

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(std::string path, SqliteSync sync) : path_(std::move(path)), sync_(sync) {}

  Status init() {
    // The file holds every sync key's hash, which is all the API needs to read or delete
    // a learner's rows: a new one is made readable by the service's user alone. SQLite
    // gives its -wal and -shm files the database file's mode.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    auto lease = acquire();
    if (!lease) return Error{lease.error()};
    auto status = execute((*lease)->db, SCHEMA);
    if (status) status = addMissingColumns(**lease);
    release(std::move(*lease));
    if (!status) return status;
    // The group writer keeps a connection of its own: a connection's page cache stays
    // valid only while no other connection writes.
    auto writer = acquire();
    if (!writer) return Error{writer.error()};
    writer_ = std::move(*writer);
    auto checkpointer = acquire();
    if (!checkpointer) return Error{checkpointer.error()};
    sqlite3_busy_handler((*checkpointer)->db, &SqliteStorage::restartMayWait, nullptr);
    checkpointer_ = std::thread([this, db = std::move(*checkpointer)] { checkpointWhenAsked(*db); });
    return success();
  }

  ~SqliteStorage() override {
    {
      std::lock_guard lock(checkpointMutex_);
      stopping_ = true;
    }
    checkpointAsked_.notify_one();
    if (checkpointer_.joinable()) checkpointer_.join();
  }

  Result<SyncPage> sync(const std::string& hash, const std::vector<SyncRow>& changes,
                        const SyncCursor& cursor, std::size_t pageRows, std::size_t rowCap) override {
    std::int64_t first = 1, last = 0;
    std::string lastWord;
    if (!changes.empty()) {
      auto stored = commitBatch(hash, changes, static_cast<std::int64_t>(rowCap));
      if (!stored) return Error{stored.error()};
      if (*stored == OVER_ROW_CAP) {
        SyncPage refused;
        refused.overRowCap = true;
        return refused;
      }
      last = *stored;
      first = last - static_cast<std::int64_t>(changes.size()) + 1;
      lastWord = changes.back().w;
    }
    // Read after the write committed: every row numbered below `first` was committed
    // before it, so the page misses nothing, and readers never hold up writers in WAL.
    return withConnection<SyncPage>([&](Connection& db) -> Result<SyncPage> {
      Statement page(db, PAGE);
      if (!page.ok()) return page.error();
      page.bind(1, hash);
      page.bind(2, cursor.since);
      page.bind(3, first);
      page.bind(4, last);
      page.bind(5, static_cast<std::int64_t>(pageRows + 1));
      std::vector<std::pair<std::int64_t, SyncRow>> rows;
      int rc;
      while ((rc = page.step()) == SQLITE_ROW) rows.emplace_back(page.integer(0), readRow(page, 1));
      if (rc != SQLITE_DONE) return page.error();
      return pageFrom(std::move(rows), pageRows, cursor.since, first, last, lastWord);
    });
  }

  Status deleteRows(const std::string& hash) override {
    return withConnection<Done>([&](Connection& db) -> Status {
      Transaction txn(db);
      if (!txn.begun()) return Error{std::string("database: ") + sqlite3_errmsg(db.db)};
      // The change counter stays, so cursors held by devices never point past new rows.
      for (const char* sql : {"DELETE FROM sync_rows WHERE key_id = (SELECT id FROM sync_keys WHERE k = ?1)",
                              "UPDATE sync_keys SET counted = 0, counted_seq = seq WHERE k = ?1"}) {
        Statement remove(db, sql);
        if (!remove.ok()) return remove.error();
        remove.bind(1, hash);
        if (remove.step() != SQLITE_DONE) return remove.error();
      }
      return txn.commit();
    });
  }

  Result<std::optional<std::int64_t>> addChallenge(const Challenge& c, std::int64_t since, int limit) override {
    using Refused = std::optional<std::int64_t>;
    return withConnection<Refused>([&](Connection& db) -> Result<Refused> {
      // A write transaction from the start: the count and the insert hold the write lock.
      Transaction txn(db);
      if (!txn.begun()) return Error{std::string("database: ") + sqlite3_errmsg(db.db)};
      if (limit > 0) {
        Statement count(db, "SELECT count(*), min(created_at) FROM challenges WHERE email_hash = ?1 AND created_at >= ?2");
        if (!count.ok()) return count.error();
        count.bind(1, c.emailHash);
        count.bind(2, since);
        if (count.step() != SQLITE_ROW) return count.error();
        if (count.integer(0) >= limit) return Refused{count.integer(1)};
      }
      Statement st(db, "INSERT INTO challenges (id_hash, email_hash, code_hash, created_at, expires_at) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)");
      if (!st.ok()) return st.error();
      st.bind(1, c.idHash);
      st.bind(2, c.emailHash);
      st.bind(3, c.codeHash);
      st.bind(4, c.createdAt);
      st.bind(5, c.expiresAt);
      if (st.step() != SQLITE_DONE) return st.error();
      auto committed = txn.commit();
      if (!committed) return Error{committed.error()};
      return Refused{};
    });
  }

  Result<CodeCheck> presentCode(const std::string& idHash, const std::string& codeHash,
                                std::int64_t now, int maxAttempts) override {
    return withConnection<CodeCheck>([&](Connection& db) -> Result<CodeCheck> {
      Transaction txn(db);
      if (!txn.begun()) return Error{std::string("database: ") + sqlite3_errmsg(db.db)};
      Statement find(db, "SELECT email_hash, code_hash, expires_at, attempts, used FROM challenges "
                         "WHERE id_hash = ?1");
      if (!find.ok()) return find.error();
      find.bind(1, idHash);
      if (find.step() != SQLITE_ROW) return CodeCheck{};
      std::string emailHash = find.text(0), stored = find.text(1);
      bool usable = find.integer(2) > now && find.integer(3) < maxAttempts && find.integer(4) == 0;
      if (!usable) return CodeCheck{};
      bool match = stored == codeHash;
      Statement mark(db, match ? "UPDATE challenges SET used = 1, attempts = attempts + 1 WHERE id_hash = ?1"
                               : "UPDATE challenges SET attempts = attempts + 1 WHERE id_hash = ?1");
      if (!mark.ok()) return mark.error();
      mark.bind(1, idHash);
      if (mark.step() != SQLITE_DONE) return mark.error();
      auto committed = txn.commit();
      if (!committed) return Error{committed.error()};
      return match ? CodeCheck{true, emailHash} : CodeCheck{};
    });
  }

  Result<bool> openSession(const std::string& emailHash, const std::string& tokenHash,
                           const std::string& label, std::int64_t now) override {
    return withConnection<bool>([&](Connection& db) -> Result<bool> {
      Transaction txn(db);
      if (!txn.begun()) return Error{std::string("database: ") + sqlite3_errmsg(db.db)};
      Statement create(db, "INSERT INTO accounts (email_hash, created_at, last_seen) VALUES (?1, ?2, ?2) "
                           "ON CONFLICT (email_hash) DO NOTHING");
      if (!create.ok()) return create.error();
      create.bind(1, emailHash);
      create.bind(2, now);
      if (create.step() != SQLITE_DONE) return create.error();
      bool created = sqlite3_changes(db.db) == 1;
      Statement find(db, "UPDATE accounts SET last_seen = ?2 WHERE email_hash = ?1 RETURNING id");
      if (!find.ok()) return find.error();
      find.bind(1, emailHash);
      find.bind(2, now);
      if (find.step() != SQLITE_ROW) return find.error();
      std::int64_t id = find.integer(0);
      if (find.step() != SQLITE_DONE) return find.error();
      Statement session(db, "INSERT INTO sessions (token_hash, account_id, label, created_at, last_used) "
                            "VALUES (?1, ?2, ?3, ?4, ?4)");
      if (!session.ok()) return session.error();
      session.bind(1, tokenHash);
      session.bind(2, id);
      session.bind(3, label);
      session.bind(4, now);
      if (session.step() != SQLITE_DONE) return session.error();
      auto committed = txn.commit();
      if (!committed) return Error{committed.error()};
      return created;
    });
  }

  Result<std::optional<Account>> accountForToken(const std::string& tokenHash, std::int64_t now,
                                                 std::int64_t usedSince) override {
    using Found = std::optional<Account>;
    return withConnection<Found>([&](Connection& db) -> Result<Found> {
      Transaction txn(db);
      if (!txn.begun()) return Error{std::string("database: ") + sqlite3_errmsg(db.db)};
      Statement find(db, "SELECT a.id, a.email_hash, a.created_at, a.tesmel_secret FROM sessions s "
                         "JOIN accounts a ON a.id = s.account_id WHERE s.token_hash = ?1 AND s.last_used >= ?2");
      if (!find.ok()) return find.error();
      find.bind(1, tokenHash);
      find.bind(2, usedSince);
      if (find.step() != SQLITE_ROW) return Found{};
      Account account{find.integer(0), find.text(1), find.integer(2), now, std::nullopt};
      if (!find.isNull(3)) account.tesmelSecret = find.text(3);
      for (const char* sql : {"UPDATE accounts SET last_seen = ?2 WHERE id = ?1",
                              "UPDATE sessions SET last_used = ?2 WHERE account_id = ?1 AND token_hash = ?3"}) {
        Statement seen(db, sql);
        if (!seen.ok()) return seen.error();
        seen.bind(1, account.id);
        seen.bind(2, now);
        seen.bind(3, tokenHash);
        if (seen.step() != SQLITE_DONE) return seen.error();
      }
      auto committed = txn.commit();
      if (!committed) return Error{committed.error()};
      return Found{account};
    });
  }

  Result<bool> replaceTesmelSecret(std::int64_t accountId, const std::optional<std::string>& expected,
                                   const std::string& sealed) override {
    return withConnection<bool>([&](Connection& db) -> Result<bool> {
      Statement st(db, "UPDATE accounts SET tesmel_secret = ?3 WHERE id = ?1 AND tesmel_secret IS ?2");
      if (!st.ok()) return st.error();
      st.bind(1, accountId);
      st.bind(2, expected);
      st.bind(3, sealed);
      if (st.step() != SQLITE_DONE) return st.error();
      return sqlite3_changes(db.db) == 1;
    });
  }

  Status endSession(const std::string& tokenHash) override {
    return withConnection<Done>([&](Connection& db) -> Status {
      Statement st(db, "DELETE FROM sessions WHERE token_hash = ?1");
      if (!st.ok()) return st.error();
      st.bind(1, tokenHash);
      if (st.step() != SQLITE_DONE) return st.error();
      return success();
    });
  }

  Status deleteAccount(std::int64_t accountId) override {
    return withConnection<Done>([&](Connection& db) -> Status {
      Transaction txn(db);
      if (!txn.begun()) return Error{std::string("database: ") + sqlite3_errmsg(db.db)};
      for (const char* sql : {"DELETE FROM sessions WHERE account_id = ?1", "DELETE FROM accounts WHERE id = ?1"}) {
        Statement st(db, sql);
        if (!st.ok()) return st.error();
        st.bind(1, accountId);
        if (st.step() != SQLITE_DONE) return st.error();
      }
      return txn.commit();
    });
  }

  Result<std::int64_t> removeIdle(std::int64_t accountCutoff, std::int64_t sessionCutoff,
                                  std::int64_t now) override {
    return withConnection<std::int64_t>([&](Connection& db) -> Result<std::int64_t> {
      Transaction txn(db);
      if (!txn.begun()) return Error{std::string("database: ") + sqlite3_errmsg(db.db)};
      Statement sessions(db, "DELETE FROM sessions WHERE last_used < ?2 OR account_id IN "
                             "(SELECT id FROM accounts WHERE last_seen < ?1)");
      if (!sessions.ok()) return sessions.error();
      sessions.bind(1, accountCutoff);
      sessions.bind(2, sessionCutoff);
      if (sessions.step() != SQLITE_DONE) return sessions.error();
      Statement accounts(db, "DELETE FROM accounts WHERE last_seen < ?1");
      if (!accounts.ok()) return accounts.error();
      accounts.bind(1, accountCutoff);
      if (accounts.step() != SQLITE_DONE) return accounts.error();
      std::int64_t removed = sqlite3_changes(db.db);
      // Challenges are kept an hour past expiry so the per-address limit still sees them.
      Statement challenges(db, "DELETE FROM challenges WHERE expires_at < ?1");
      if (!challenges.ok()) return challenges.error();
      challenges.bind(1, now - 3600);
      if (challenges.step() != SQLITE_DONE) return challenges.error();
      auto committed = txn.commit();
      if (!committed) return Error{committed.error()};
      return removed;
    });
  }

  Result<std::vector<Account>> lockers() override {
    return withConnection<std::vector<Account>>([&](Connection& db) -> Result<std::vector<Account>> {
      Statement st(db, "SELECT id, email_hash, tesmel_secret FROM accounts WHERE tesmel_secret IS NOT NULL");
      if (!st.ok()) return st.error();
      std::vector<Account> out;
      int rc;
      while ((rc = st.step()) == SQLITE_ROW) out.push_back(Account{st.integer(0), st.text(1), 0, 0, st.text(2)});
      if (rc != SQLITE_DONE) return st.error();
      return out;
    });
  }

  Result<std::int64_t> expireKeys(std::int64_t untouchedBefore, const std::vector<std::string>& kept) override {
    return withConnection<std::int64_t>([&](Connection& db) -> Result<std::int64_t> {
      Transaction txn(db);
      if (!txn.begun()) return Error{std::string("database: ") + sqlite3_errmsg(db.db)};
      auto made = execute(db.db, "CREATE TEMP TABLE IF NOT EXISTS kept_keys (k TEXT PRIMARY KEY); "
                                 "DELETE FROM kept_keys; CREATE TEMP TABLE IF NOT EXISTS expired_keys (id INTEGER PRIMARY KEY); "
                                 "DELETE FROM expired_keys;");
      if (!made) return Error{made.error()};
      for (const auto& hash : kept) {
        Statement keep(db, "INSERT OR IGNORE INTO kept_keys (k) VALUES (?1)");
        if (!keep.ok()) return keep.error();
        keep.bind(1, hash);
        if (keep.step() != SQLITE_DONE) return keep.error();
      }
      Statement expired(db, "INSERT INTO expired_keys (id) SELECT id FROM sync_keys WHERE touched < ?1 "
                            "AND k NOT IN (SELECT k FROM kept_keys) AND EXISTS (SELECT 1 FROM sync_rows WHERE key_id = id)");
      if (!expired.ok()) return expired.error();
      expired.bind(1, untouchedBefore);
      if (expired.step() != SQLITE_DONE) return expired.error();
      std::int64_t removed = sqlite3_changes(db.db);
      auto cleared = execute(db.db, "DELETE FROM sync_rows WHERE key_id IN (SELECT id FROM expired_keys); "
                                    "UPDATE sync_keys SET counted = 0, counted_seq = seq WHERE id IN (SELECT id FROM expired_keys);");
      if (!cleared) return Error{cleared.error()};
      auto committed = txn.commit();
      if (!committed) return Error{committed.error()};
      return removed;
    });
  }

  // One process serves a SQLite file, so its memory holds the only count.
  std::unique_ptr<RateLimiter> rateLimiter(const std::string&, int perMinute) override {
    return std::make_unique<MemoryRateLimiter>(perMinute);
  }

 private:
  // A batch waiting for the group commit; `outcome` is set under groupMutex_.
  struct Batch {
    const std::string& hash;
    const std::vector<SyncRow>& changes;
    std::int64_t rowCap;
    std::vector<std::string> recent;  // each row's `rc` as stored, made before the batch queues
    std::optional<Result<std::int64_t>> outcome;
  };

  // Writes a batch and returns the last change number it handed out. Batches that arrive
  // while another group is being written wait and then go together: one transaction and
  // one fsync for all of them, each in its own savepoint so that a failing batch undoes
  // only itself. A batch is acknowledged only after its group committed.
  Result<std::int64_t> commitBatch(const std::string& hash, const std::vector<SyncRow>& changes, std::int64_t rowCap) {
    // Whatever can be done in parallel is done here, so the single writer only writes.
    std::vector<std::string> recent;
    recent.reserve(changes.size());
    for (const auto& row : changes) recent.push_back(wire::recentText(row.rc));
    Batch batch{hash, changes, rowCap, std::move(recent), std::nullopt};
    std::unique_lock lock(groupMutex_);
    waiting_.push_back(&batch);
    while (true) {
      groupWritten_.wait(lock, [&] { return batch.outcome.has_value() || !writing_; });
      if (batch.outcome) return std::move(*batch.outcome);
      // This thread writes the next group, which may leave its own batch for a later one.
      writing_ = true;
      auto group = takeGroup();
      lock.unlock();
      auto outcomes = writeGroup(*writer_, group);
      lock.lock();
      for (std::size_t i = 0; i < group.size(); ++i) {
        group[i]->outcome = outcomes ? std::move((*outcomes)[i]) : Result<std::int64_t>(Error{outcomes.error()});
      }
      writing_ = false;
      groupWritten_.notify_all();
    }
  }

  // The next group from the waiting batches (under groupMutex_). Beside small batches,
  // only the oldest large one: a first sync's batch of 2,000 rows takes the writer about
  // 10 ms, and five of them in one group held every small sync behind them for 30 to
  // 50 ms. With no small batch waiting, all of them go together (50 simultaneous first
  // syncs took 5.8 s instead of 3.6 s one large batch per commit). Large batches keep
  // their order, so each is written in turn.
  std::vector<Batch*> takeGroup() {
    auto isLarge = [](const Batch* batch) { return batch->changes.size() > LARGE_BATCH_ROWS; };
    if (std::all_of(waiting_.begin(), waiting_.end(), isLarge)) return std::exchange(waiting_, {});
    std::vector<Batch*> group, later;
    bool large = false;
    for (auto* waiting : waiting_) {
      (isLarge(waiting) && large ? later : group).push_back(waiting);
      large = large || isLarge(waiting);
    }
    waiting_.swap(later);
    return group;
  }

  Result<std::vector<Result<std::int64_t>>> writeGroup(Connection& db, const std::vector<Batch*>& group) {
    Transaction txn(db);
    if (!txn.begun()) return Error{std::string("database: ") + sqlite3_errmsg(db.db)};
    std::vector<Result<std::int64_t>> outcomes;
    outcomes.reserve(group.size());
    for (const auto* batch : group) {
      auto begun = run(db, "SAVEPOINT batch");
      if (!begun) return Error{begun.error()};
      auto stored = store(db, *batch);
      if (!stored || *stored == OVER_ROW_CAP) run(db, "ROLLBACK TO batch").ok();
      auto released = run(db, "RELEASE batch");
      if (!released) return Error{released.error()};
      outcomes.push_back(std::move(stored));
    }
    auto committed = txn.commit();
    if (!committed) return Error{committed.error()};
    return outcomes;
  }

  // Applies one batch inside the group's transaction.
  Result<std::int64_t> store(Connection& db, const Batch& batch) {
    const auto& changes = batch.changes;
    // Keys are numbered so that every row carries a small integer instead of the hash.
    Statement key(db, CLAIM_CHANGE_NUMBERS);
    if (!key.ok()) return key.error();
    key.bind(1, batch.hash);
    key.bind(2, static_cast<std::int64_t>(changes.size()));
    key.bind(3, static_cast<std::int64_t>(std::time(nullptr)));
    if (key.step() != SQLITE_ROW) return key.error();
    std::int64_t keyId = key.integer(0);
    std::int64_t last = key.integer(1);
    std::int64_t counted = key.integer(2), countedSeq = key.integer(3);
    std::int64_t firstSeq = last - static_cast<std::int64_t>(changes.size()) + 1;
    std::size_t at = 0;
    for (std::size_t size = 0; size < UPSERTS.size(); ++size) {
      std::size_t rows = UPSERT_SIZES[size];
      if (changes.size() - at < rows) continue;
      Statement upsert(db, UPSERTS[size].c_str());
      if (!upsert.ok()) return upsert.error();
      for (; changes.size() - at >= rows; at += rows) {
        for (std::size_t n = 0; n < rows; ++n) {
          const SyncRow& row = changes[at + n];
          int base = static_cast<int>(n) * UPSERT_COLUMNS;
          upsert.bind(base + 1, keyId);
          upsert.bind(base + 2, row.w);
          upsert.bind(base + 3, row.s);
          upsert.bind(base + 4, row.d);
          upsert.bind(base + 5, row.e);
          upsert.bind(base + 6, row.i);
          upsert.bind(base + 7, row.r);
          upsert.bind(base + 8, row.l);
          upsert.bind(base + 9, row.lr);
          upsert.bind(base + 10, row.nr);
          upsert.bind(base + 11, batch.recent[at + n]);
          upsert.bind(base + 12, row.u);
          upsert.bind(base + 13, firstSeq + static_cast<std::int64_t>(at + n));
        }
        if (upsert.step() != SQLITE_DONE) return upsert.error();
        upsert.rewind();
      }
    }
    // Every new row took a change number, so the rows cannot exceed the last count plus
    // the numbers handed out since; only when that bound passes the cap are they counted.
    if (counted + (last - countedSeq) <= batch.rowCap) return last;
    Statement count(db, "SELECT count(*) FROM sync_rows WHERE key_id = ?1");
    if (!count.ok()) return count.error();
    count.bind(1, keyId);
    if (count.step() != SQLITE_ROW) return count.error();
    std::int64_t rows = count.integer(0);
    count.reset();
    if (rows > batch.rowCap) return OVER_ROW_CAP;
    Statement remember(db, "UPDATE sync_keys SET counted = ?2, counted_seq = ?3 WHERE id = ?1");
    if (!remember.ok()) return remember.error();
    remember.bind(1, keyId);
    remember.bind(2, rows);
    remember.bind(3, last);
    if (remember.step() != SQLITE_DONE) return remember.error();
    return last;
  }

  // Copying the log back into the database file (and its fsync) happens on a thread of
  // its own instead of inside whichever commit crossed the threshold, so the group writer
  // never waits for it. With SqliteSync::Full, commits stay durable through the log's own fsync.
  static int logGrew(void* self, sqlite3*, const char*, int pages) {
    static_cast<SqliteStorage*>(self)->logGrewTo(pages);
    return SQLITE_OK;
  }

  // `pages` counts the whole log, also what was already copied: counting that too asked
  // for a checkpoint after every commit once the log had passed the threshold.
  void logGrewTo(int pages) {
    int copied = copiedPages_.load();
    int fresh = pages >= copied ? pages - copied : pages;  // a smaller log was restarted
    if (fresh >= CHECKPOINT_PAGES) askForCheckpoint();
  }

  // While the checkpointer waits for the log's last readers, new writes wait too: it
  // looks again every 200 µs (SQLite's own waits grow to 100 ms, which held every sync
  // 30 to 150 ms at each restart) and gives up after 50 ms, to try at the next checkpoint.
  static int restartMayWait(void*, int tries) {
    if (tries >= 250) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return 1;
  }

  void askForCheckpoint() {
    {
      std::lock_guard lock(checkpointMutex_);
      checkpointWanted_ = true;
    }
    checkpointAsked_.notify_one();
  }

  void checkpointWhenAsked(Connection& db) {
    std::unique_lock lock(checkpointMutex_);
    while (true) {
      checkpointAsked_.wait(lock, [&] { return checkpointWanted_ || stopping_; });
      if (stopping_) return;
      checkpointWanted_ = false;
      lock.unlock();
      // PASSIVE never blocks readers or the writer; what it cannot copy yet waits for the next turn.
      int logged = 0, copied = 0;
      sqlite3_wal_checkpoint_v2(db.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
      // The log starts again from its beginning only when no reader is in it at the
      // moment a write begins, which under steady syncs is almost never: it grew by the
      // whole of every write. Past a size, RESTART copies what PASSIVE just left and waits
      // for the readers still in the log (milliseconds, holding new writes meanwhile), so
      // that the next write starts it afresh.
      if (logged >= RESTART_PAGES &&
          sqlite3_wal_checkpoint_v2(db.db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) == SQLITE_OK) {
        copied = 0;
      }
      copiedPages_ = copied;
      lock.lock();
    }
  }

  Result<std::unique_ptr<Connection>> acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
      }
    }
    auto connection = std::make_unique<Connection>();
    if (sqlite3_open_v2(path_.c_str(), &connection->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      return Error{"cannot open database " + path_ + ": " + sqlite3_errmsg(connection->db)};
    }
    sqlite3_busy_timeout(connection->db, 30'000);
    // A larger cache and memory-mapped reads keep the B-tree pages of busy keys in memory.
    // 4 KiB pages: a small sync dirties a few pages of each tree, and every dirty page is
    // written to the log and synced at commit; 16 KiB pages quadrupled those bytes and
    // more than doubled the commit's time under many small syncs. The size takes effect
    // only in a new file, an existing one keeps its own.
    std::string pragmas = std::string("PRAGMA page_size = 4096; PRAGMA journal_mode = WAL; PRAGMA synchronous = ") +
                          (sync_ == SqliteSync::Full ? "FULL" : "NORMAL") +
                          "; PRAGMA cache_size = -32768; PRAGMA mmap_size = 268435456;";
    auto status = execute(connection->db, pragmas.c_str());
    if (!status) return Error{"cannot open database " + path_ + ": " + status.error()};
    sqlite3_wal_hook(connection->db, &SqliteStorage::logGrew, this);  // replaces the automatic checkpoint
    return connection;
  }

  void release(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
  }

  template <class T, class F>
  Result<T> withConnection(F&& work) {
    auto lease = acquire();
    if (!lease) return Error{lease.error()};
    Result<T> result = work(**lease);
    release(std::move(*lease));
    return result;
  }

  std::string path_;
  SqliteSync sync_;
  std::mutex groupMutex_;
  std::condition_variable groupWritten_;
  std::vector<Batch*> waiting_;
  bool writing_ = false;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::unique_ptr<Connection> writer_;  // used by one group writer at a time
  std::mutex checkpointMutex_;
  std::condition_variable checkpointAsked_;
  bool checkpointWanted_ = false;
  std::atomic<int> copiedPages_ = 0;  // of the log, by the last checkpoint
  bool stopping_ = false;
  std::thread checkpointer_;  // joined by the destructor
};

}  // namespace

Result<std::unique_ptr<Storage>> openSqliteStorage(const std::string& path, SqliteSync sync) {
  auto storage = std::make_unique<SqliteStorage>(path, sync);
  auto status = storage->init();
  if (!status) return Error{status.error()};
  return std::unique_ptr<Storage>(std::move(storage));
}

}  // namespace tesmel::server
