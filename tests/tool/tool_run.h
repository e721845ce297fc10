// Runs a tesmel-tool command line in-process with a given standard input.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tesmel-tool/command.h"

namespace tesmel::testing {

struct ToolRun {
  int status = 0;
  std::string out;
  std::string err;
};

inline ToolRun run(const std::vector<std::string>& args, const std::string& input = "") {
  const std::vector<std::string_view> argv(args.begin(), args.end());
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = tool::runTool(argv, in, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace tesmel::testing
