// The commands the page may call over the bridge, by name: the host's own (version,
// status, credentials) and every service's (engine/app). Each is declared, with its
// arguments, result and failure kinds, in engine/app/commands.schema.json.
#pragma once

#include <simdjson.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/command.h"
#include "engine/app/shell.h"
#include "engine/app/sync_account.h"
#include "engine/app/update_service.h"
#include "engine/core/result.h"
#include "engine/platform/credential_store.h"
#include "engine/platform/worker.h"

namespace tesmel::host {

using app::CommandResult;
using app::Handler;
using app::Reply;

class CommandTable {
 public:
  // `automation`: the application runs for end-to-end tests, so the commands that exist
  // only for them are registered too.
  explicit CommandTable(bool automation = false) : automation_(automation) {}

  void add(std::string name, Handler handler);
  // Adds the command unless it is for automation only and this table is not.
  void add(app::NamedHandler command);
  // Runs the named command; an unknown name is answered with an error naming it.
  void invoke(std::string_view name, const simdjson::dom::object& args, Reply reply) const;
  // Every command name, in byte order.
  std::vector<std::string> names() const;
  bool automation() const { return automation_; }

  // From now on the command's next `skip` calls run, then `count` calls fail with `kind`
  // without running: the end-to-end tests' way to make a command fail on demand.
  void injectFault(std::string command, ErrorKind kind, int skip, int count);

 private:
  struct Fault {
    ErrorKind kind;
    int skip;
    int count;
  };
  bool automation_;
  std::map<std::string, Handler, std::less<>> handlers_;
  mutable std::map<std::string, Fault, std::less<>> faults_;
};

// The reply as the page receives it: {"ok":true,"value":RESULT} or
// {"ok":false,"error":{"kind","message","forLearner"}}.
std::string replyEnvelope(const CommandResult& result);

// `app_version`: the configured version string.
void addVersionCommand(CommandTable& table, std::string version);

// The six credential commands: sync_key_get/_set/_delete and account_token_get/_set/_delete,
// on the entries "syncKey" and "accountToken" of `store`. A get of a missing entry answers
// null; a delete of a missing entry succeeds; a set without its string argument fails and
// stores nothing. Store calls run on `worker`, one at a time, in the order called.
void addCredentialCommands(CommandTable& table, const platform::CredentialStore& store, platform::Worker& worker);

// `automation_fault {command, kind, skip, count}`: CommandTable::injectFault. Only for a
// table made with automation.
void addFaultCommand(CommandTable& table);

// What the page can do when the progress store did not open: `retry` opens it again and
// replies the application's status; `moveAside` moves a damaged or foreign file aside
// under a dated name, opens an empty store, and replies {movedTo, status}.
struct StoreRecovery {
  std::function<void(Reply)> retry;
  std::function<void(Reply)> moveAside;
};

// Every command the application answers: the version, `app_status` (answered by
// `status()`), the store's recovery, the credential commands, the shell's and its sync
// part's, and with automation the fault hook.
void addApplicationCommands(CommandTable& table, std::string version, const platform::CredentialStore& credentials,
                            platform::Worker& worker, std::function<std::string()> status, StoreRecovery recovery,
                            std::function<app::Shell*()> shell, std::function<app::SyncAccount*()> sync,
                            std::function<app::UpdateService*()> updates);

}  // namespace tesmel::host
