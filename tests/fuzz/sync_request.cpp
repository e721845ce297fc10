// Fuzzes the sync request reader, which faces every client on the network. Whatever it
// accepts must write back out as rows that it reads again unchanged, none dropped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "server/sync_protocol.h"

namespace {

constexpr std::int64_t NOW = 1'800'000'000;

bool sameRow(const tesmel::server::SyncRow& a, const tesmel::server::SyncRow& b) {
  return a.w == b.w && a.s == b.s && a.d == b.d && a.e == b.e && a.i == b.i && a.r == b.r && a.l == b.l &&
         a.lr == b.lr && a.nr == b.nr && a.rc == b.rc && a.u == b.u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesmel::server;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)parseDeleteRequest(body);
  auto parsed = parseSyncRequest(body, NOW);
  auto* request = std::get_if<SyncRequest>(&parsed);
  if (!request) return 0;

  SyncReply reply;
  reply.now = NOW;
  reply.changes = request->changes;
  std::string written = writeSyncReply(reply);
  std::string again = R"({"k":")" + request->hash + "\"," + written.substr(1);
  auto reread = parseSyncRequest(again, NOW);
  auto* second = std::get_if<SyncRequest>(&reread);
  if (!second || second->dropped != 0 || second->changes.size() != request->changes.size()) std::abort();
  for (std::size_t i = 0; i < request->changes.size(); ++i) {
    if (!sameRow(request->changes[i], second->changes[i])) std::abort();
  }
  return 0;
}
