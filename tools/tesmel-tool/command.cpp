/*
 * Dispatches a tesmel-tool command line. runTool looks up the first argument in the command table
 * by exact name. It hands the remaining arguments to that command as an Invocation, whose helpers
 * rescan the argument list on every call.
 */
#include "tools/tesmel-tool/command.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <ostream>

namespace tesmel::tool {

std::optional<std::string_view> Invocation::option(std::string_view name) const {
  // Stopping one short keeps a value after the match, so a trailing "--seed" yields nothing rather
  // than reading past the end.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return std::nullopt;
}

bool Invocation::flag(std::string_view name) const {
  return std::find(args.begin(), args.end(), name) != args.end();
}

std::vector<std::string_view> Invocation::positional(std::span<const std::string_view> valued) const {
  std::vector<std::string_view> result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (std::find(valued.begin(), valued.end(), args[i]) != valued.end()) {
      // Skips the option's value as well: args {"FILE","--dict","d.json","--json"} with valued
      // {"--dict"} give {"FILE"}, and the unvalued "--json" is dropped by the "--" test.
      ++i;
    } else if (!args[i].starts_with("--")) {
      result.push_back(args[i]);
    }
  }
  return result;
}

std::string Invocation::readInput() const {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int runTool(std::span<const std::string_view> argv, std::istream& in, std::ostream& out, std::ostream& err) {
  const auto printUsage = [&](std::ostream& to) {
    to << "usage: tesmel-tool COMMAND [ARGS]\n\ncommands:\n";
    for (const Command& command : commands()) to << "  " << command.usage << "\n";
  };
  // No arguments at all is a usage error, with usage on err and status 2; an explicit help request
  // prints to out and succeeds.
  if (argv.empty() || argv[0] == "--help" || argv[0] == "-h") {
    printUsage(argv.empty() ? err : out);
    return argv.empty() ? 2 : 0;
  }
  for (const Command& command : commands()) {
    if (command.name == argv[0]) {
      return command.run(Invocation{{argv.begin() + 1, argv.end()}, in, out, err});
    }
  }
  err << "tesmel-tool: unknown command '" << argv[0] << "'\n";
  printUsage(err);
  return 2;
}

}  // namespace tesmel::tool
