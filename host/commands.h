// The commands the page may call over the bridge, by name. A command answers once, later
// or at once, with its result as JSON text or with one error string.
#pragma once

#include <simdjson.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/shell.h"
#include "engine/app/sync_account.h"
#include "engine/core/result.h"
#include "engine/platform/credential_store.h"
#include "host/serial_worker.h"

namespace tesmel::host {

using CommandResult = Result<std::string>;  // JSON text of the result, or the error
using Reply = std::function<void(CommandResult)>;
using Handler = std::function<void(const simdjson::dom::object& args, Reply reply)>;

class CommandTable {
 public:
  void add(std::string name, Handler handler);
  // Runs the named command; an unknown name is answered with an error naming it.
  void invoke(std::string_view name, const simdjson::dom::object& args, Reply reply) const;
  // Every command name, in byte order.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

// `app_version`: the configured version string.
void addVersionCommand(CommandTable& table, std::string version);

// The six credential commands: sync_key_get/_set/_delete and account_token_get/_set/_delete,
// on the entries "syncKey" and "accountToken" of `store`. A get of a missing entry answers
// null; a delete of a missing entry succeeds; a set without its string argument fails and
// stores nothing. Store calls run on `worker`, one at a time, in the order called.
void addCredentialCommands(CommandTable& table, const platform::CredentialStore& store, SerialWorker& worker);

// The shell's commands (engine/app), answered by `shell()`, or refused while it is null.
void addShellCommands(CommandTable& table, std::function<app::Shell*()> shell);

// Every command the application answers: the version, `app_status` (answered by
// `status()`), the credential commands, the shell's and its sync part's. The screens'
// typed client (ui/src/api/commands.ts) names the same list.
void addApplicationCommands(CommandTable& table, std::string version, const platform::CredentialStore& credentials,
                            SerialWorker& worker, std::function<std::string()> status,
                            std::function<app::Shell*()> shell, std::function<app::SyncAccount*()> sync);

// Blocking store work for the shell: run on `worker`, continued on the main loop.
app::Shell::Post postTo(SerialWorker& worker);

}  // namespace tesmel::host
