#include <ostream>

#include "tools/tesmel-tool/command.h"

namespace tesmel::tool {

int validateDict(const Invocation& call) {
  call.err << "validate-dict: not built yet\n";
  return 1;
}

}  // namespace tesmel::tool
