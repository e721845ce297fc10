// The command table of tesmel-tool. Each command lives in a file of its own.
#include "tools/tesmel-tool/command.h"

namespace tesmel::tool {

int validateDict(const Invocation&);

std::span<const Command> commands() {
  static constexpr Command TABLE[] = {
      {"validate-dict", "validate-dict FILE [--json]   check a dictionary file and print its figures", validateDict},
  };
  return TABLE;
}

}  // namespace tesmel::tool
