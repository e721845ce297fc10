/*
 * Entry point: passes the arguments after the program name, with the standard streams, to runTool.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include "tools/tesmel-tool/command.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return tesmel::tool::runTool(args, std::cin, std::cout, std::cerr);
}
