// Fuzzes the sync reply reader, which reads whatever the sync endpoint answers. Whatever it
// accepts must write back out as rows that it reads again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/sync/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesmel::sync;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto reply = parseResponse(body);
  if (!reply) return 0;
  const std::string request = writeRequest({"", {}, reply->changes});
  const std::string again = R"({"changes":)" + request.substr(request.find('[')) ;
  auto reread = parseResponse(again.substr(0, again.size() - 1) + "}");
  if (!reread || reread->changes != reply->changes) std::abort();
  return 0;
}
