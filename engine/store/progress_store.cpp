/*
 * Opens or creates one SQLite file holding a table of per-word review states and a table of typed
 * settings, and refuses any file that is not this application's before writing to it. A private
 * `Connection` owns the database handle and every prepared statement; `open` fills it once, and
 * each later call reuses one statement, resetting it before and after stepping. Writes of states
 * go through `write` as one transaction, so `put` and `putNewer` differ only in their SQL. The
 * file is opened without SQLite's per-connection mutex, so each `ProgressStore` is used from one
 * thread at a time, and `anotherConnection` serves a further thread.
 */
#include "engine/store/progress_store.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <sqlite3.h>

#include "engine/core/utf16.h"
#include "engine/wire/recent_text.h"

namespace tesmel::store {
namespace {

// "TSML": marks a file as ours, so that a stranger's database is never taken over.
constexpr int APPLICATION_ID = 0x54534D4C;
// Stored in the file's user_version: `open` refuses a file with a larger number and writes this
// one into a fresh file.
constexpr int SCHEMA_VERSION = 1;

// Run only for a fresh file, inside the same transaction as its application id and version.
// `value` has no declared type, so it keeps whatever was bound: REAL, INTEGER, TEXT or NULL.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE states (
  wordID TEXT PRIMARY KEY NOT NULL,
  stability REAL,
  difficulty REAL,
  ease REAL NOT NULL,
  interval INTEGER NOT NULL,
  reps INTEGER NOT NULL,
  lapses INTEGER NOT NULL,
  lastReview TEXT,
  nextReview TEXT NOT NULL,
  recent TEXT NOT NULL,
  updatedAt INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE meta (
  key TEXT PRIMARY KEY NOT NULL,
  kind INTEGER NOT NULL,
  value
) WITHOUT ROWID;
)sql";

// Kept in meta.kind beside each value, so that a boolean, stored as the integer 0 or 1, reads back
// as a boolean and not a number. These numbers live in users' files and must not change.
enum MetaKind { KIND_NULL = 0, KIND_NUMBER = 1, KIND_BOOLEAN = 2, KIND_STRING = 3 };

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The view points into SQLite's own buffer and is valid only until the statement is stepped, reset
// or finalized, so callers copy it before resetting. A NULL column gives an empty view.
std::string_view columnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
              : std::string_view();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary string, such as the
// recentText result in `write`, may be destroyed right after the call.
void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

struct ProgressStore::Connection {
  sqlite3* db = nullptr;
  Statement putState;
  Statement putNewerState;
  Statement allStates;
  Statement getMeta;
  Statement setMeta;
  Statement removeMeta;

  // Finalizes every statement before closing: sqlite3_close_v2 does not release the handle while
  // any statement on it is still unfinalized.
  ~Connection() {
    putState.reset();
    putNewerState.reset();
    allStates.reset();
    getMeta.reset();
    setMeta.reset();
    removeMeta.reset();
    sqlite3_close_v2(db);
  }

  // sqlite3_errmsg describes the latest call on this handle, so call this right after the failing
  // step, before any reset or rollback replaces the message.
  Error error(std::string_view what) const {
    return Error{"progress store: " + std::string(what) + ": " + sqlite3_errmsg(db)};
  }

  Status exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      Error failure{"progress store: " + std::string(message ? message : sqlite3_errmsg(db))};
      sqlite3_free(message);
      return failure;
    }
    return success();
  }

  Result<Statement> prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
      return error("cannot prepare a statement");
    }
    return Statement(statement);
  }

  Result<std::int64_t> pragmaValue(const char* sql) {
    auto statement = prepare(sql);
    if (!statement) return Error{statement.error()};
    if (sqlite3_step(statement->get()) != SQLITE_ROW) return error("cannot read the file");
    return static_cast<std::int64_t>(sqlite3_column_int64(statement->get(), 0));
  }
};

ProgressStore::ProgressStore(std::unique_ptr<Connection> connection, std::filesystem::path path)
    : db_(std::move(connection)), path_(std::move(path)) {}
ProgressStore::ProgressStore(ProgressStore&&) noexcept = default;
ProgressStore& ProgressStore::operator=(ProgressStore&&) noexcept = default;
ProgressStore::~ProgressStore() = default;

Result<ProgressStore> ProgressStore::open(const std::filesystem::path& path) { return open(path, true); }

// Reuses the stored path, with the whole-file integrity scan skipped.
Result<ProgressStore> ProgressStore::anotherConnection() const { return open(path_, false); }

Result<ProgressStore> ProgressStore::open(const std::filesystem::path& path, bool scan) {
  std::error_code ec;
  // An existing folder is no error; only a failure to create it sets `ec`.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Error{"progress store: cannot create " + path.parent_path().string() + ": " + ec.message()};

  auto c = std::make_unique<Connection>();
  if (sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    return c->error("cannot open " + path.string());
  }
  // Extended codes refine only error codes, so the comparisons with SQLITE_OK, SQLITE_ROW and
  // SQLITE_DONE below still hold.
  sqlite3_extended_result_codes(c->db, 1);
  // Set before the first read: another process briefly holding the file (a backup, a sync
  // tool) must delay the start, not fail it as "not a Tesmel progress database".
  sqlite3_busy_timeout(c->db, 5000);
  const std::string where = " (" + path.string() + ")";

  // Look before writing anything: a file that is not ours, or not a database, is left as it is.
  auto appId = c->pragmaValue("PRAGMA application_id");
  // This is the first read of the file, so a file that is not a database at all fails here and is
  // reported as not one of ours.
  if (!appId) return Error{"progress store: the file is not a Tesmel progress database" + where + ": " + appId.error()};
  auto tables = c->pragmaValue("SELECT count(*) FROM sqlite_schema");
  if (!tables) return Error{tables.error() + where};
  // SQLite creates nothing on disk until the first write, so a new file has id 0 and no schema
  // objects. Example: id 0 with 3 tables is not fresh and not ours, so it is refused.
  const bool fresh = *appId == 0 && *tables == 0;
  if (!fresh && *appId != APPLICATION_ID) {
    return Error{"progress store: the file is not a Tesmel progress database" + where};
  }
  if (!fresh) {
    auto version = c->pragmaValue("PRAGMA user_version");
    if (!version) return Error{version.error() + where};
    // Only a larger version is refused; an equal one opens as it is.
    if (*version > SCHEMA_VERSION) {
      return Error{"progress store: the file was written by a newer Tesmel (schema " + std::to_string(*version) + ")" +
                   where};
    }
    // quick_check returns a single row reading "ok" for a sound file; otherwise its first row,
    // describing the first problem found, goes into the error.
    if (scan) {
      auto check = c->prepare("PRAGMA quick_check");
      if (!check) return Error{check.error() + where};
      if (sqlite3_step(check->get()) != SQLITE_ROW || columnText(check->get(), 0) != "ok") {
        return Error{"progress store: the file is damaged" + where + ": " + std::string(columnText(check->get(), 0))};
      }
    }
  }

  // Set only after every check has passed, so nothing is written into a refused file.
  if (Status s = c->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"); !s) {
    return Error{s.error() + where};
  }
  if (fresh) {
    const std::string init = "BEGIN;" + std::string(SCHEMA) + "PRAGMA application_id=" +
                             std::to_string(APPLICATION_ID) + "; PRAGMA user_version=" +
                             std::to_string(SCHEMA_VERSION) + "; COMMIT;";
    if (Status s = c->exec(init.c_str()); !s) return Error{s.error() + where};
  }

  // Each entry pairs a Connection member with its SQL. If a prepare fails, the returned error
  // drops `c`, which finalizes the statements already prepared.
  struct {
    Statement Connection::*slot;
    const char* sql;
  } const statements[] = {
      {&Connection::putState,
       "INSERT OR REPLACE INTO states (wordID, stability, difficulty, ease, interval, reps, lapses, lastReview, "
       "nextReview, recent, updatedAt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"},
      {&Connection::putNewerState,
       "INSERT INTO states (wordID, stability, difficulty, ease, interval, reps, lapses, lastReview, nextReview, "
       "recent, updatedAt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT (wordID) DO UPDATE SET "
       "stability = excluded.stability, difficulty = excluded.difficulty, ease = excluded.ease, "
       "interval = excluded.interval, reps = excluded.reps, lapses = excluded.lapses, "
       "lastReview = excluded.lastReview, nextReview = excluded.nextReview, recent = excluded.recent, "
       "updatedAt = excluded.updatedAt WHERE excluded.updatedAt > states.updatedAt"},
      {&Connection::allStates,
       "SELECT wordID, stability, difficulty, ease, interval, reps, lapses, lastReview, nextReview, recent, "
       "updatedAt FROM states"},
      {&Connection::getMeta, "SELECT kind, value FROM meta WHERE key = ?1"},
      {&Connection::setMeta, "INSERT OR REPLACE INTO meta (key, kind, value) VALUES (?1, ?2, ?3)"},
      {&Connection::removeMeta, "DELETE FROM meta WHERE key = ?1"},
  };
  for (const auto& [slot, sql] : statements) {
    auto statement = c->prepare(sql);
    if (!statement) return Error{statement.error() + where};
    (*c).*slot = std::move(statement).value();
  }
  return ProgressStore(std::move(c), path);
}

// Reset first in case an earlier use of the statement ended mid-way.
Result<std::vector<core::ReviewState>> ProgressStore::all() {
  sqlite3_stmt* q = db_->allStates.get();
  sqlite3_reset(q);
  std::vector<core::ReviewState> states;
  int rc = 0;
  while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
    core::ReviewState state;
    state.wordID = std::string(columnText(q, 0));
    // Rows written before the FSRS model have no stability or difficulty: they read as 0.
    state.stability = sqlite3_column_type(q, 1) == SQLITE_NULL ? 0 : sqlite3_column_double(q, 1);
    state.difficulty = sqlite3_column_type(q, 2) == SQLITE_NULL ? 0 : sqlite3_column_double(q, 2);
    state.ease = sqlite3_column_double(q, 3);
    state.interval = sqlite3_column_int64(q, 4);
    state.reps = sqlite3_column_int64(q, 5);
    state.lapses = sqlite3_column_int64(q, 6);
    // A NULL lastReview leaves the optional empty rather than holding an empty string.
    if (sqlite3_column_type(q, 7) != SQLITE_NULL) state.lastReview = std::string(columnText(q, 7));
    state.nextReview = std::string(columnText(q, 8));
    state.recent = wire::parseRecentText(columnText(q, 9));
    state.updatedAt = sqlite3_column_int64(q, 10);
    states.push_back(std::move(state));
  }
  sqlite3_reset(q);
  if (rc != SQLITE_DONE) return db_->error("cannot read the review states");
  // The table is kept in byte order, which is UTF-16 order for every ASCII id: sort only
  // when an id outside ASCII has made them differ.
  const auto byId = [](const core::ReviewState& a, const core::ReviewState& b) { return core::lessUtf16(a.wordID, b.wordID); };
  // The linear is_sorted check spares the sort in the usual all-ASCII case.
  if (!std::is_sorted(states.begin(), states.end(), byId)) std::sort(states.begin(), states.end(), byId);
  return states;
}

Status ProgressStore::put(std::span<const core::ReviewState> states) { return write(db_->putState.get(), states); }

Status ProgressStore::putNewer(std::span<const core::ReviewState> states) {
  return write(db_->putNewerState.get(), states);
}

// BEGIN IMMEDIATE takes the write lock at the start, so waiting on another connection happens
// here, within the five-second busy time-out, rather than midway through the rows. Any failing row
// rolls back the whole batch: either every state is written or none is.
Status ProgressStore::write(sqlite3_stmt* q, std::span<const core::ReviewState> states) {
  if (states.empty()) return success();
  if (Status s = db_->exec("BEGIN IMMEDIATE"); !s) return s;
  for (const core::ReviewState& state : states) {
    sqlite3_reset(q);
    bindText(q, 1, state.wordID);
    sqlite3_bind_double(q, 2, state.stability);
    sqlite3_bind_double(q, 3, state.difficulty);
    sqlite3_bind_double(q, 4, state.ease);
    sqlite3_bind_int64(q, 5, state.interval);
    sqlite3_bind_int64(q, 6, state.reps);
    sqlite3_bind_int64(q, 7, state.lapses);
    if (state.lastReview) {
      bindText(q, 8, *state.lastReview);
    } else {
      sqlite3_bind_null(q, 8);
    }
    bindText(q, 9, state.nextReview);
    bindText(q, 10, wire::recentText(state.recent));
    sqlite3_bind_int64(q, 11, state.updatedAt);
    if (sqlite3_step(q) != SQLITE_DONE) {
      // The message is taken before the reset and the rollback, which would replace it.
      Error failure = db_->error("cannot save the review state of \"" + state.wordID + "\"");
      sqlite3_reset(q);
      (void)db_->exec("ROLLBACK");
      return failure;
    }
  }
  sqlite3_reset(q);
  // A failed COMMIT can leave the transaction open, so it is rolled back to leave the connection
  // usable.
  if (Status s = db_->exec("COMMIT"); !s) {
    (void)db_->exec("ROLLBACK");
    return s;
  }
  return success();
}

// A single statement in autocommit mode; the meta table is untouched.
Status ProgressStore::clear() { return db_->exec("DELETE FROM states"); }

// The stored kind decides the C++ type: numbers come back as double, and NULL or an unknown kind
// as nullptr.
Result<MetaValue> ProgressStore::meta(std::string_view key, const MetaValue& fallback) {
  sqlite3_stmt* q = db_->getMeta.get();
  sqlite3_reset(q);
  bindText(q, 1, key);
  const int rc = sqlite3_step(q);
  if (rc == SQLITE_DONE) {
    sqlite3_reset(q);
    return fallback;
  }
  if (rc != SQLITE_ROW) {
    Error failure = db_->error("cannot read the setting \"" + std::string(key) + "\"");
    sqlite3_reset(q);
    return failure;
  }
  // Starting from nullptr means a stored null returns null, not `fallback`.
  MetaValue value = nullptr;
  switch (sqlite3_column_int(q, 0)) {
    case KIND_NUMBER: value = sqlite3_column_double(q, 1); break;
    case KIND_BOOLEAN: value = sqlite3_column_int(q, 1) != 0; break;
    case KIND_STRING: value = std::string(columnText(q, 1)); break;
    default: break;
  }
  sqlite3_reset(q);
  return value;
}

// A bool is stored as the integer 0 or 1, tagged KIND_BOOLEAN so that `meta` reads it back as a
// bool. The last branch stores a null value under KIND_NULL.
Status ProgressStore::setMeta(std::string_view key, const MetaValue& value) {
  sqlite3_stmt* q = db_->setMeta.get();
  sqlite3_reset(q);
  bindText(q, 1, key);
  if (const auto* number = std::get_if<double>(&value)) {
    sqlite3_bind_int(q, 2, KIND_NUMBER);
    sqlite3_bind_double(q, 3, *number);
  } else if (const auto* flag = std::get_if<bool>(&value)) {
    sqlite3_bind_int(q, 2, KIND_BOOLEAN);
    sqlite3_bind_int(q, 3, *flag ? 1 : 0);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    sqlite3_bind_int(q, 2, KIND_STRING);
    bindText(q, 3, *text);
  } else {
    sqlite3_bind_int(q, 2, KIND_NULL);
    sqlite3_bind_null(q, 3);
  }
  const int rc = sqlite3_step(q);
  sqlite3_reset(q);
  if (rc != SQLITE_DONE) return db_->error("cannot save the setting \"" + std::string(key) + "\"");
  return success();
}

// Deleting an absent key still ends in SQLITE_DONE, so it is no error.
Status ProgressStore::removeMeta(std::string_view key) {
  sqlite3_stmt* q = db_->removeMeta.get();
  sqlite3_reset(q);
  bindText(q, 1, key);
  const int rc = sqlite3_step(q);
  sqlite3_reset(q);
  if (rc != SQLITE_DONE) return db_->error("cannot remove the setting \"" + std::string(key) + "\"");
  return success();
}

}  // namespace tesmel::store
