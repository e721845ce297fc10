/*
 * Chooses the storage backend from a --database URL and turns rows read after a cursor into a sync
 * page with its next cursor. openStorage picks the backend by the URL's prefix. pageFrom drops the
 * extra row that only signals more. When the page reaches the end, it moves the cursor past the
 * changes this request stored itself.
 */
#include "server/storage.h"

#include "server/postgres_storage.h"
#include "server/sqlite_storage.h"

namespace tesmel::server {

Result<std::unique_ptr<Storage>> openStorage(const std::string& url, int poolSize, SqliteSync sqliteSync) {
  if (url.rfind("sqlite:", 0) == 0) {
    // Seven characters are cut, the length of the "sqlite:" prefix: "sqlite:/tmp/a.db" gives
    // "/tmp/a.db", and "sqlite:" alone gives an empty path, which is refused.
    std::string path = url.substr(7);
    if (path.empty()) return Error{"--database sqlite: needs a file path"};
    return openSqliteStorage(path, sqliteSync);
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    return openPostgresStorage(url, poolSize);
  }
  return Error{"--database must be sqlite:PATH or postgresql://..."};
}

// The rows are read with a limit of pageRows + 1, and the extra row only proves there is more.
// With pageRows 2 and 3 rows, more is true, the page keeps two rows and the cursor is the second
// row's change number and word.
SyncPage pageFrom(std::vector<std::pair<std::int64_t, SyncRow>> rows, std::size_t pageRows,
                  std::int64_t since, std::int64_t ownFirst, std::int64_t ownLast,
                  const std::string& ownLastWord) {
  SyncPage page;
  page.more = rows.size() > pageRows;
  if (page.more) rows.resize(pageRows);
  // An empty range such as ownFirst 5 with ownLast 4 means this request stored nothing.
  bool wroteAny = ownLast >= ownFirst;
  if (!rows.empty()) {
    page.cursor = SyncCursor{rows.back().first, rows.back().second.w};
    // At the end of the rows, everything up to this request's own changes has been seen.
    if (!page.more && wroteAny && ownLast > rows.back().first) page.cursor = SyncCursor{ownLast, ownLastWord};
  } else if (wroteAny && ownLast > since) {
    // No rows followed `since`, but this request wrote: with since 10 and own changes 11..12, the
    // cursor becomes {12, ownLastWord}, so the next call does not page back over the caller's own
    // rows. If nothing was written either, the cursor stays empty.
    page.cursor = SyncCursor{ownLast, ownLastWord};
  }
  page.rows.reserve(rows.size());
  // The change number is only needed for the cursor, so each row is moved into the page without
  // it.
  for (auto& [seq, row] : rows) page.rows.push_back(std::move(row));
  return page;
}

}  // namespace tesmel::server
