#include "server/postgres_storage.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <utility>
#include <vector>

#include "engine/core/json_writer.h"
#include "engine/wire/recent_text.h"
#include "server/server_log.h"

namespace tesmel::server {
namespace {

constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS sync_keys (id BIGSERIAL PRIMARY KEY, k TEXT NOT NULL UNIQUE, seq BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS sync_rows (
  key_id BIGINT NOT NULL, w TEXT NOT NULL, s DOUBLE PRECISION, d DOUBLE PRECISION,
  e DOUBLE PRECISION NOT NULL, i BIGINT NOT NULL, r BIGINT NOT NULL, l BIGINT NOT NULL,
  lr TEXT, nr TEXT NOT NULL, rc TEXT NOT NULL, u BIGINT NOT NULL, seq BIGINT NOT NULL,
  PRIMARY KEY (key_id, w));
CREATE UNIQUE INDEX IF NOT EXISTS sync_rows_page ON sync_rows (key_id, seq);
CREATE TABLE IF NOT EXISTS accounts (
  id BIGSERIAL PRIMARY KEY, email_hash TEXT NOT NULL UNIQUE, created_at BIGINT NOT NULL,
  last_seen BIGINT NOT NULL, tesmel_secret TEXT);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY, account_id BIGINT NOT NULL, label TEXT NOT NULL,
  created_at BIGINT NOT NULL);
-- Sessions made before they expired count as last used when they were opened.
DO $$ BEGIN
  ALTER TABLE sessions ADD COLUMN last_used BIGINT NOT NULL DEFAULT 0;
  UPDATE sessions SET last_used = created_at;
EXCEPTION WHEN duplicate_column THEN NULL;
END $$;
CREATE INDEX IF NOT EXISTS sessions_account ON sessions (account_id);
CREATE TABLE IF NOT EXISTS challenges (
  id_hash TEXT PRIMARY KEY, email_hash TEXT NOT NULL, code_hash TEXT NOT NULL,
  created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0, used BOOLEAN NOT NULL DEFAULT FALSE);
CREATE INDEX IF NOT EXISTS challenges_email ON challenges (email_hash, created_at);
CREATE TABLE IF NOT EXISTS rate_buckets (
  name TEXT PRIMARY KEY, tokens DOUBLE PRECISION NOT NULL, at DOUBLE PRECISION NOT NULL,
  admitted BOOLEAN NOT NULL);
)sql";

// Takes a token from a client's bucket ($1), refilled at $4 tokens a second up to $2 since
// its last use, at time $3 (seconds of the shared wall clock). The row lock makes the
// step atomic across processes; `admitted` tells whether a token was there to take.
constexpr const char* TAKE_TOKEN = R"sql(
INSERT INTO rate_buckets AS b (name, tokens, at, admitted) VALUES ($1, $2::float8 - 1, $3::float8, TRUE)
ON CONFLICT (name) DO UPDATE SET
  tokens = LEAST($2::float8, b.tokens + GREATEST($3::float8 - b.at, 0) * $4::float8)
           - CASE WHEN LEAST($2, b.tokens + GREATEST($3 - b.at, 0) * $4) >= 1 THEN 1 ELSE 0 END,
  admitted = LEAST($2, b.tokens + GREATEST($3 - b.at, 0) * $4) >= 1,
  at = GREATEST(b.at, $3)
RETURNING tokens, admitted
)sql";

// One statement applies a whole batch: each member travels as one array parameter
// (PostgreSQL reads arrays several times faster than a JSON document of the same rows).
// Stored words are updated and new ones inserted as two plain steps rather than as
// INSERT ... ON CONFLICT, whose speculative insertion of every row cost about a fifth
// more database time. That is safe only because the caller holds the key's row lock
// (claimed change numbers), so no other writer can add the same word meanwhile.
constexpr const char* UPSERT_BATCH = R"sql(
WITH x AS MATERIALIZED (
  SELECT * FROM unnest($3::text[], $4::float8[], $5::float8[], $6::float8[], $7::bigint[], $8::bigint[],
    $9::bigint[], $10::text[], $11::text[], $12::text[], $13::bigint[])
    WITH ORDINALITY AS x(w, s, d, e, i, r, l, lr, nr, rc, u, n)),
updated AS (
  UPDATE sync_rows t SET
    s = x.s,
    d = CASE WHEN x.d IS NULL OR x.d = 0 THEN t.d ELSE x.d END,
    e = x.e, i = x.i, r = x.r, l = x.l, lr = x.lr, nr = x.nr, rc = x.rc, u = x.u, seq = $2 + x.n
  FROM x WHERE t.key_id = $1 AND t.w = x.w AND x.u > t.u)
INSERT INTO sync_rows (key_id, w, s, d, e, i, r, l, lr, nr, rc, u, seq)
SELECT $1, x.w, x.s, x.d, x.e, x.i, x.r, x.l, x.lr, x.nr, x.rc, x.u, $2 + x.n FROM x
WHERE NOT EXISTS (SELECT 1 FROM sync_rows t WHERE t.key_id = $1 AND t.w = x.w)
)sql";

// Hands out the next `$2` change numbers of a key (numbering the key on first use) and
// returns the key's id and the last number handed out.
constexpr const char* CLAIM_CHANGE_NUMBERS = R"sql(
INSERT INTO sync_keys AS key (k, seq) VALUES ($1, $2)
ON CONFLICT (k) DO UPDATE SET seq = key.seq + excluded.seq
RETURNING id, seq
)sql";

constexpr const char* PAGE = R"sql(
SELECT seq, w, s, d, e, i, r, l, lr, nr, rc, u FROM sync_rows
WHERE key_id = (SELECT id FROM sync_keys WHERE k = $1) AND seq > $2 AND (seq < $3 OR seq > $4)
ORDER BY seq LIMIT $5
)sql";

// A batch as array literals, one per member, in upload order.
class BatchArrays {
 public:
  explicit BatchArrays(const std::vector<SyncRow>& changes) {
    for (auto* array : all()) array->push_back('{');
    for (const auto& row : changes) {
      text(w, row.w);
      number(s, row.s);
      number(d, row.d);
      number(e, row.e);
      integer(i, row.i);
      integer(r, row.r);
      integer(l, row.l);
      optionalText(lr, row.lr);
      text(nr, row.nr);
      text(rc, wire::recentText(row.rc));
      integer(u, row.u);
    }
    for (auto* array : all()) array->push_back('}');
  }

  std::string w, s, d, e, i, r, l, lr, nr, rc, u;

 private:
  std::array<std::string*, 11> all() { return {&w, &s, &d, &e, &i, &r, &l, &lr, &nr, &rc, &u}; }
  static void separate(std::string& out) {
    if (out.size() > 1) out.push_back(',');
  }
  // Quoted, with `"` and `\` escaped: any id is read back as it was.
  static void optionalText(std::string& out, const std::optional<std::string>& value) {
    if (value) {
      text(out, *value);
    } else {
      separate(out);
      out += "NULL";
    }
  }
  static void text(std::string& out, std::string_view value) {
    separate(out);
    out.push_back('"');
    for (char c : value) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  }
  static void number(std::string& out, std::optional<double> value) {
    separate(out);
    if (value) appendJsonNumber(out, *value); else out += "NULL";
  }
  static void integer(std::string& out, std::int64_t value) {
    separate(out);
    out += std::to_string(value);
  }
};

SyncRow readRow(const pqxx::row& row) {
  SyncRow out;
  out.w = row[1].as<std::string>();
  if (!row[2].is_null()) out.s = row[2].as<double>();
  if (!row[3].is_null()) out.d = row[3].as<double>();
  out.e = row[4].as<double>();
  out.i = row[5].as<std::int64_t>();
  out.r = row[6].as<std::int64_t>();
  out.l = row[7].as<std::int64_t>();
  if (!row[8].is_null()) out.lr = row[8].as<std::string>();
  out.nr = row[9].as<std::string>();
  out.rc = wire::parseRecentText(row[10].as<std::string>());
  out.u = row[11].as<std::int64_t>();
  return out;
}

class PostgresStorage final : public Storage {
 public:
  PostgresStorage(std::string url, int poolSize) : url_(std::move(url)), capacity_(poolSize) {}

  Status init() {
    return run<Done>([](pqxx::connection& db) -> Status {
      pqxx::work txn(db);
      // Several processes may start at once; creating the tables is done by one at a time.
      txn.exec("SELECT pg_advisory_xact_lock(7303)");
      txn.exec(SCHEMA);
      txn.commit();
      return success();
    });
  }

  Result<SyncPage> sync(const std::string& hash, const std::vector<SyncRow>& changes,
                        const SyncCursor& cursor, std::size_t pageRows) override {
    return run<SyncPage>([&](pqxx::connection& db) -> Result<SyncPage> {
      pqxx::work txn(db);
      std::int64_t first = 1, last = 0;
      std::string lastWord;
      if (!changes.empty()) {
        // Claiming change numbers locks the key's row until commit, which serializes the
        // key's writers: numbers below `first` belong to writers that already committed.
        auto count = static_cast<std::int64_t>(changes.size());
        auto key = txn.exec_prepared1("claim_change_numbers", hash, count);
        auto keyId = key[0].as<std::int64_t>();
        last = key[1].as<std::int64_t>();
        first = last - count + 1;
        lastWord = changes.back().w;
        BatchArrays a(changes);
        txn.exec_prepared("upsert_batch", keyId, first - 1, a.w, a.s, a.d, a.e, a.i, a.r, a.l, a.lr, a.nr, a.rc, a.u);
      }
      // Read in the same transaction: this statement's snapshot sees every writer that
      // committed before the claim, and none after it can have committed yet.
      auto result = txn.exec_prepared("page", hash, cursor.since, first, last,
                                      static_cast<std::int64_t>(pageRows + 1));
      std::vector<std::pair<std::int64_t, SyncRow>> rows;
      rows.reserve(result.size());
      for (const auto& row : result) rows.emplace_back(row[0].as<std::int64_t>(), readRow(row));
      txn.commit();
      return pageFrom(std::move(rows), pageRows, cursor.since, first, last, lastWord);
    });
  }

  Status deleteRows(const std::string& hash) override {
    return run<Done>([&](pqxx::connection& db) -> Status {
      pqxx::work txn(db);
      // The key's row lock orders the deletion with the key's writers (see UPSERT_BATCH).
      txn.exec_params("DELETE FROM sync_rows WHERE key_id = (SELECT id FROM sync_keys WHERE k = $1 FOR UPDATE)", hash);
      txn.commit();
      return success();
    });
  }

  Result<std::vector<std::int64_t>> challengeTimes(const std::string& emailHash,
                                                   std::int64_t since) override {
    return run<std::vector<std::int64_t>>([&](pqxx::connection& db) -> Result<std::vector<std::int64_t>> {
      pqxx::work txn(db);
      auto result = txn.exec_params("SELECT created_at FROM challenges WHERE email_hash = $1 "
                                    "AND created_at >= $2 ORDER BY created_at", emailHash, since);
      txn.commit();
      std::vector<std::int64_t> times;
      for (const auto& row : result) times.push_back(row[0].as<std::int64_t>());
      return times;
    });
  }

  Status addChallenge(const Challenge& c) override {
    return run<Done>([&](pqxx::connection& db) -> Status {
      pqxx::work txn(db);
      txn.exec_params("INSERT INTO challenges (id_hash, email_hash, code_hash, created_at, expires_at) "
                      "VALUES ($1, $2, $3, $4, $5)", c.idHash, c.emailHash, c.codeHash, c.createdAt, c.expiresAt);
      txn.commit();
      return success();
    });
  }

  Result<CodeCheck> presentCode(const std::string& idHash, const std::string& codeHash,
                                std::int64_t now, int maxAttempts) override {
    return run<CodeCheck>([&](pqxx::connection& db) -> Result<CodeCheck> {
      pqxx::work txn(db);
      auto found = txn.exec_params("SELECT email_hash, code_hash, expires_at, attempts, used FROM challenges "
                                   "WHERE id_hash = $1 FOR UPDATE", idHash);
      if (found.empty()) return CodeCheck{};
      const auto& row = found[0];
      bool usable = row[2].as<std::int64_t>() > now && row[3].as<int>() < maxAttempts && !row[4].as<bool>();
      if (!usable) return CodeCheck{};
      bool match = row[1].as<std::string>() == codeHash;
      txn.exec_params("UPDATE challenges SET attempts = attempts + 1, used = used OR $2 WHERE id_hash = $1",
                      idHash, match);
      std::string emailHash = row[0].as<std::string>();
      txn.commit();
      return match ? CodeCheck{true, emailHash} : CodeCheck{};
    });
  }

  Result<bool> openSession(const std::string& emailHash, const std::string& tokenHash,
                           const std::string& label, std::int64_t now) override {
    return run<bool>([&](pqxx::connection& db) -> Result<bool> {
      pqxx::work txn(db);
      auto created = txn.exec_params("INSERT INTO accounts (email_hash, created_at, last_seen) VALUES ($1, $2, $2) "
                                     "ON CONFLICT (email_hash) DO NOTHING", emailHash, now).affected_rows() == 1;
      auto id = txn.exec_params1("UPDATE accounts SET last_seen = $2 WHERE email_hash = $1 RETURNING id",
                                 emailHash, now)[0].as<std::int64_t>();
      txn.exec_params("INSERT INTO sessions (token_hash, account_id, label, created_at, last_used) "
                      "VALUES ($1, $2, $3, $4, $4)",
                      tokenHash, id, label, now);
      txn.commit();
      return created;
    });
  }

  Result<std::optional<Account>> accountForToken(const std::string& tokenHash, std::int64_t now,
                                                 std::int64_t usedSince) override {
    using Found = std::optional<Account>;
    return run<Found>([&](pqxx::connection& db) -> Result<Found> {
      pqxx::work txn(db);
      auto found = txn.exec_params("WITH s AS (UPDATE sessions SET last_used = $2 "
                                   "WHERE token_hash = $1 AND last_used >= $3 RETURNING account_id) "
                                   "UPDATE accounts a SET last_seen = $2 FROM s WHERE a.id = s.account_id "
                                   "RETURNING a.id, a.email_hash, a.created_at, a.tesmel_secret",
                                   tokenHash, now, usedSince);
      txn.commit();
      if (found.empty()) return Found{};
      const auto& row = found[0];
      Account account{row[0].as<std::int64_t>(), row[1].as<std::string>(), row[2].as<std::int64_t>(), now, std::nullopt};
      if (!row[3].is_null()) account.tesmelSecret = row[3].as<std::string>();
      return Found{account};
    });
  }

  Result<bool> replaceTesmelSecret(std::int64_t accountId, const std::optional<std::string>& expected,
                                   const std::string& sealed) override {
    return run<bool>([&](pqxx::connection& db) -> Result<bool> {
      pqxx::work txn(db);
      auto result = expected
          ? txn.exec_params("UPDATE accounts SET tesmel_secret = $3 WHERE id = $1 AND tesmel_secret = $2",
                            accountId, *expected, sealed)
          : txn.exec_params("UPDATE accounts SET tesmel_secret = $2 WHERE id = $1 AND tesmel_secret IS NULL",
                            accountId, sealed);
      txn.commit();
      return result.affected_rows() == 1;
    });
  }

  Status endSession(const std::string& tokenHash) override {
    return run<Done>([&](pqxx::connection& db) -> Status {
      pqxx::work txn(db);
      txn.exec_params("DELETE FROM sessions WHERE token_hash = $1", tokenHash);
      txn.commit();
      return success();
    });
  }

  Status deleteAccount(std::int64_t accountId) override {
    return run<Done>([&](pqxx::connection& db) -> Status {
      pqxx::work txn(db);
      txn.exec_params("DELETE FROM sessions WHERE account_id = $1", accountId);
      txn.exec_params("DELETE FROM accounts WHERE id = $1", accountId);
      txn.commit();
      return success();
    });
  }

  Result<std::int64_t> removeIdle(std::int64_t accountCutoff, std::int64_t sessionCutoff,
                                  std::int64_t now) override {
    return run<std::int64_t>([&](pqxx::connection& db) -> Result<std::int64_t> {
      pqxx::work txn(db);
      txn.exec_params("DELETE FROM sessions WHERE last_used < $2 OR account_id IN "
                      "(SELECT id FROM accounts WHERE last_seen < $1)", accountCutoff, sessionCutoff);
      auto removed = txn.exec_params("DELETE FROM accounts WHERE last_seen < $1", accountCutoff).affected_rows();
      // Challenges are kept an hour past expiry so the per-address limit still sees them.
      txn.exec_params("DELETE FROM challenges WHERE expires_at < $1", now - 3600);
      // A bucket unused for an hour is full again: forgetting it changes nothing.
      txn.exec_params("DELETE FROM rate_buckets WHERE at < $1", static_cast<double>(now - 3600));
      txn.commit();
      return static_cast<std::int64_t>(removed);
    });
  }

  std::unique_ptr<RateLimiter> rateLimiter(const std::string& name, int perMinute) override;

  // Takes a token from `bucket`: 0 when there was one, else the seconds until there is.
  Result<int> takeToken(const std::string& bucket, int perMinute, double now) {
    return run<int>([&](pqxx::connection& db) -> Result<int> {
      pqxx::work txn(db);
      double capacity = perMinute, perSecond = perMinute / 60.0;
      auto row = txn.exec_prepared1("take_token", bucket, capacity, now, perSecond);
      txn.commit();
      return row[1].as<bool>() ? 0 : secondsUntilToken(row[0].as<double>(), perSecond);
    });
  }

 private:
  // Runs `work` on a pooled connection; a database failure becomes an error, and a broken
  // connection is dropped instead of going back to the pool.
  template <class T, class F>
  Result<T> run(F&& work) {
    std::unique_ptr<pqxx::connection> db;
    try {
      db = acquire();
    } catch (const std::exception& e) {
      return Error{std::string("cannot connect to the database: ") + e.what()};
    }
    try {
      Result<T> result = work(*db);
      release(std::move(db));
      return result;
    } catch (const pqxx::broken_connection& e) {
      forget();
      return Error{std::string("database connection lost: ") + e.what()};
    } catch (const std::exception& e) {
      if (db->is_open()) release(std::move(db)); else forget();
      return Error{std::string("database: ") + e.what()};
    }
  }

  std::unique_ptr<pqxx::connection> acquire() {
    {
      std::unique_lock lock(mutex_);
      available_.wait(lock, [&] { return !idle_.empty() || open_ < capacity_; });
      if (!idle_.empty()) {
        auto db = std::move(idle_.back());
        idle_.pop_back();
        return db;
      }
      ++open_;
    }
    try {
      auto db = std::make_unique<pqxx::connection>(url_);
      db->prepare("claim_change_numbers", CLAIM_CHANGE_NUMBERS);
      db->prepare("upsert_batch", UPSERT_BATCH);
      db->prepare("page", PAGE);
      db->prepare("take_token", TAKE_TOKEN);
      return db;
    } catch (...) {
      forget();
      throw;
    }
  }

  void release(std::unique_ptr<pqxx::connection> db) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(db));
    available_.notify_one();
  }

  void forget() {
    std::lock_guard lock(mutex_);
    --open_;
    available_.notify_one();
  }

  std::string url_;
  int capacity_;
  int open_ = 0;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

// Every process over the same database shares the buckets, so N processes behind a load
// balancer still admit `perMinute` requests a minute per client, not N times as many.
class PostgresRateLimiter final : public RateLimiter {
 public:
  PostgresRateLimiter(PostgresStorage& storage, std::string name, int perMinute)
      : storage_(storage), name_(std::move(name)), perMinute_(perMinute) {}

  int admit(const std::string& client) override {
    if (perMinute_ <= 0) return 0;
    auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto wait = storage_.takeToken(name_ + "/" + client, perMinute_, now);
    if (wait) return *wait;
    // The request would fail on the same database anyway; it is not refused for this.
    logLine("rate limit unavailable: " + wait.error());
    return 0;
  }

 private:
  PostgresStorage& storage_;
  std::string name_;
  int perMinute_;
};

std::unique_ptr<RateLimiter> PostgresStorage::rateLimiter(const std::string& name, int perMinute) {
  return std::make_unique<PostgresRateLimiter>(*this, name, perMinute);
}

}  // namespace

Result<std::unique_ptr<Storage>> openPostgresStorage(const std::string& url, int poolSize) {
  auto storage = std::make_unique<PostgresStorage>(url, poolSize < 1 ? 1 : poolSize);
  auto status = storage->init();
  if (!status) return Error{status.error()};
  return std::unique_ptr<Storage>(std::move(storage));
}

}  // namespace tesmel::server
