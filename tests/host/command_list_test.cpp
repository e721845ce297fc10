// The screens' typed client and the host must name the same bridge commands.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "host/commands.h"
#include "tests/support/paths.h"

namespace tesmel::host {
namespace {

// The names in the `COMMAND_NAMES = [ ... ]` literal of ui/src/api/commands.ts.
std::set<std::string> typeScriptCommandNames() {
  // A missing file leaves the text empty, which produces an empty set and trips the assertion
  // below.
  std::ifstream in(test::sourceDir() / "ui" / "src" / "api" / "commands.ts");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  auto start = text.find("COMMAND_NAMES = [");
  auto end = text.find(']', start);
  if (start == std::string::npos || end == std::string::npos) return names;
  // Only the text between the marker and the first following "]" is searched, so a name after that
  // bracket is not counted.
  std::string list = text.substr(start, end - start);
  std::regex quoted("'([a-z_]+)'");
  for (std::sregex_iterator it(list.begin(), list.end(), quoted), done; it != done; ++it) names.insert((*it)[1]);
  return names;
}

TEST(CommandList, TheScreensNameExactlyTheCommandsTheHostRegisters) {
  platform::CredentialStore credentials("com.quillmarsh.tesmel.test.unused");
  SerialWorker worker;
  CommandTable table;
  // The callbacks return placeholder values and null pointers; this test only reads the registered
  // names and invokes no command.
  addApplicationCommands(table, "0.0.0", credentials, worker, [] { return std::string("{}"); },
                         [] { return static_cast<app::Shell*>(nullptr); },
                         [] { return static_cast<app::SyncAccount*>(nullptr); });
  auto registered = table.names();
  std::set<std::string> engine(registered.begin(), registered.end());
  auto screens = typeScriptCommandNames();
  ASSERT_FALSE(screens.empty()) << "no COMMAND_NAMES list in ui/src/api/commands.ts";
  // Comparing whole sets fails on a name missing from either side.
  EXPECT_EQ(screens, engine);
}

}  // namespace
}  // namespace tesmel::host
