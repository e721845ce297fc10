// Arbitrary standard input for the scheduling conformance commands: the first byte picks
// schedule, apply or rescue, the rest is the JSON text. Any input must end in a result or
// a clear error, never in a crash or undefined behaviour (the build has the sanitizers).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/tesmel-tool/command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view COMMANDS[] = {"schedule", "apply", "rescue"};
  const std::string_view command = COMMANDS[data[0] % 3];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  std::ostringstream out;
  std::ostringstream err;
  const std::string_view argv[] = {command};
  const int status = tesmel::tool::runTool(argv, in, out, err);
  // A failure says why; a success writes a result.
  if ((status == 0) == out.str().empty() || (status != 0) == err.str().empty()) __builtin_trap();
  return 0;
}
