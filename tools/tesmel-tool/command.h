// The shape shared by every tesmel-tool command, and the small helpers they share.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmel::tool {

// What a command sees: its arguments (after the command name) and its three streams.
struct Invocation {
  std::vector<std::string_view> args;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;

  // The value after `--name`, if given.
  std::optional<std::string_view> option(std::string_view name) const;
  // True when `--name` is given.
  bool flag(std::string_view name) const;
  // The arguments that are neither options nor their values; `valued` names the options
  // that take a value.
  std::vector<std::string_view> positional(std::span<const std::string_view> valued) const;
  // All of standard input.
  std::string readInput() const;
};

using CommandFn = int (*)(const Invocation&);

struct Command {
  std::string_view name;
  std::string_view usage;
  CommandFn run;
};

// Every command, in the order `tesmel-tool --help` lists them.
std::span<const Command> commands();

// Runs a command line (argv without the program name); returns the exit status.
int runTool(std::span<const std::string_view> argv, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tesmel::tool
