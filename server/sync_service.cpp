/*
 * Runs the two sync operations against a Storage and turns their outcomes into a Reply. A parse
 * fault is answered with its own status and detail. A storage error is logged and answered 500
 * with a fixed detail, so the error text stays in the log. A sync that would exceed the row cap is
 * answered 413 and stores nothing.
 */
#include "server/sync_service.h"

#include <variant>

#include "server/server_log.h"

namespace tesmel::server {
namespace {

Reply faultReply(const RequestFault& fault) { return Reply{fault.status, detailBody(fault.detail), 0}; }

Reply storageFailure(std::string_view operation, const std::string& error) {
  logLine(std::string(operation) + " failed: " + error);
  // The client sees only this fixed text; the storage's own message goes only to the log line
  // above.
  return Reply{500, detailBody("the service could not reach its storage"), 0};
}

}  // namespace

Reply handleSync(Storage& storage, std::string_view body, std::int64_t now, std::size_t rowCap) {
  auto parsed = parseSyncRequest(body, now);
  if (auto* fault = std::get_if<RequestFault>(&parsed)) return faultReply(*fault);
  auto& request = std::get<SyncRequest>(parsed);
  // Storing the changes and reading the page happen in this one call, with pages fixed at
  // SYNC_PAGE_ROWS rows.
  auto page = storage.sync(request.hash, request.changes, request.cursor, SYNC_PAGE_ROWS, rowCap);
  if (!page) return storageFailure("sync", page.error());
  if (page->overRowCap) {
    return Reply{413, detailBody("this sync key already holds the most rows the service keeps for one key (" +
                                 std::to_string(rowCap) + ")"), 0};
  }
  // `dropped` comes from parsing the body, not from the storage.
  SyncReply reply{now, std::move(page->rows), request.dropped, page->more, std::move(page->cursor)};
  return Reply{200, writeSyncReply(reply), 0};
}

Reply handleDelete(Storage& storage, std::string_view body) {
  auto parsed = parseDeleteRequest(body);
  if (auto* fault = std::get_if<RequestFault>(&parsed)) return faultReply(*fault);
  auto status = storage.deleteRows(std::get<std::string>(parsed));
  if (!status) return storageFailure("delete", status.error());
  return okReply();
}

}  // namespace tesmel::server
