/*
 * Holds the named command handlers and dispatches bridge calls to them, with a per-command fault
 * plan the end-to-end tests use to force failures. The add functions fill the table at start-up.
 * invoke, on the main loop, looks up the handler, consults the fault plan and passes the Reply on.
 * replyEnvelope turns a handler's result into the page's JSON, and the credential commands move
 * their store calls onto the worker and answer from there.
 */
#include "host/commands.h"

#include "engine/app/sync_commands.h"
#include "engine/app/update_commands.h"
#include "engine/core/json_writer.h"

namespace tesmel::host {

// Assignment, not insert: adding a name again replaces the earlier handler.
void CommandTable::add(std::string name, Handler handler) { handlers_[std::move(name)] = std::move(handler); }

void CommandTable::add(app::NamedHandler command) {
  if (command.automationOnly && !automation_) return;
  add(std::move(command.name), std::move(command.handler));
}

void CommandTable::invoke(std::string_view name, const simdjson::dom::object& args, Reply reply) const {
  TESMEL_ASSERT_MAIN_LOOP();  // every handler touches state that lives on the main loop
  auto found = handlers_.find(name);
  if (found == handlers_.end()) {
    reply(Error::notFound("unknown command: " + std::string(name)));
    return;
  }
  // With skip 1 and count 2, the first call runs, the next two fail, and every later call runs. A
  // spent plan stays in faults_ but changes nothing. faults_ is mutable because this const method
  // counts the plan down.
  if (auto fault = faults_.find(name); fault != faults_.end()) {
    Fault& planned = fault->second;
    if (planned.skip > 0) {
      --planned.skip;
    } else if (planned.count > 0) {
      --planned.count;
      reply(Error{std::string(name) + ": injected failure", planned.kind});
      return;
    }
  }
  found->second(args, std::move(reply));
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> names;
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

void CommandTable::injectFault(std::string command, ErrorKind kind, int skip, int count) {
  faults_[std::move(command)] = Fault{kind, skip, count};
}

std::string replyEnvelope(const CommandResult& result) {
  // *result is spliced in as raw text, so a success value must already be JSON, e.g. "\"text\""
  // for a string.
  if (result) return "{\"ok\":true,\"value\":" + *result + "}";
  const Error& failure = result.failure();
  return JsonWriter()
      .beginObject()
      .key("ok").value(false)
      .key("error").beginObject()
      .key("kind").value(errorKindName(failure.kind))
      .key("message").value(failure.message)
      .key("forLearner").value(failure.forLearner)
      .endObject()
      .endObject()
      .take();
}

void addVersionCommand(CommandTable& table, std::string version) {
  table.add("app_version", [version = std::move(version)](const simdjson::dom::object&, Reply reply) {
    // value(version) writes the version as a quoted, escaped JSON string, as the envelope needs.
    reply(JsonWriter().value(version).take());
  });
}

void addCredentialCommands(CommandTable& table, const platform::CredentialStore& store, platform::Worker& worker) {
  struct Entry {
    std::string_view prefix;    // command name stem
    std::string_view account;   // credential-store account
    std::string_view argument;  // name of the set command's argument
  };
  // Each row yields three commands, named by its prefix plus _get, _set and _delete, all on the
  // row's account.
  static constexpr Entry ENTRIES[] = {{"sync_key", "syncKey", "key"}, {"account_token", "accountToken", "token"}};
  // The store's call on the worker, its answer back on the main loop.
  auto onWorker = [&worker](Reply reply, std::function<CommandResult()> call) {
    worker.run<CommandResult>(std::move(call), std::move(reply));
  };
  auto add = [&table](std::string name, Handler body) {
    // The check passed to withService always answers true. The handlers hold store and worker by
    // reference, so both must outlive the table.
    table.add(name, app::withService(name, [] { return true; }, std::move(body)));
  };

  for (const Entry& entry : ENTRIES) {
    std::string account(entry.account);
    add(std::string(entry.prefix) + "_get", [&store, onWorker, account](const simdjson::dom::object&, Reply reply) {
      onWorker(std::move(reply), [&store, account]() -> CommandResult {
        auto value = store.get(account);
        if (!value) return value.failure();
        // A store failure is passed on, a missing entry answers null, and a present one answers
        // its text as a JSON string.
        return value->has_value() ? JsonWriter().value(**value).take() : std::string(app::NULL_JSON);
      });
    });
    add(std::string(entry.prefix) + "_set", [&store, onWorker, account, argument = std::string(entry.argument)](
                                                 const simdjson::dom::object& args, Reply reply) {
      // The argument is read on the main loop, before anything is queued, so a missing or
      // non-string argument fails without any store call.
      auto value = app::stringArgument(args, argument);
      if (!value) return reply(value.failure());
      onWorker(std::move(reply), [&store, account, text = std::string(*value)] {
        return app::statusResult(store.set(account, text));
      });
    });
    add(std::string(entry.prefix) + "_delete", [&store, onWorker, account](const simdjson::dom::object&, Reply reply) {
      onWorker(std::move(reply), [&store, account] { return app::statusResult(store.remove(account)); });
    });
  }
}

void addFaultCommand(CommandTable& table) {
  // The trailing true marks the command automation-only, so add(NamedHandler) drops it from a
  // table made without automation.
  table.add(app::NamedHandler{
      "automation_fault",
      app::withService("automation_fault", [] { return true; },
                       [&table](const simdjson::dom::object& args, Reply reply) {
                         auto command = app::stringArgument(args, "command");
                         if (!command) return reply(command.failure());
                         auto kindName = app::stringArgument(args, "kind");
                         if (!kindName) return reply(kindName.failure());
                         std::optional<ErrorKind> kind;
                         // Each kind from 0 through notConfigured is compared by name with the
                         // argument; a name matching none leaves kind empty.
                         for (int k = 0; k <= static_cast<int>(ErrorKind::notConfigured); ++k) {
                           if (errorKindName(static_cast<ErrorKind>(k)) == *kindName) kind = static_cast<ErrorKind>(k);
                         }
                         if (!kind) return reply(app::argumentError("kind", "a failure kind"));
                         std::int64_t skip = 0;
                         std::int64_t count = 0;
                         // get_int64 fails on a missing or non-integer field, so skip and count
                         // are both required.
                         if (args["skip"].get_int64().get(skip) || skip < 0) {
                           return reply(app::argumentError("skip", "a whole number, 0 or more"));
                         }
                         if (args["count"].get_int64().get(count) || count < 0) {
                           return reply(app::argumentError("count", "a whole number, 0 or more"));
                         }
                         // table is held by reference, which stays valid because this handler
                         // lives in that same table.
                         table.injectFault(std::string(*command), *kind, static_cast<int>(skip), static_cast<int>(count));
                         reply(app::nullResult());
                       }),
      true});
}

void addApplicationCommands(CommandTable& table, std::string version, const platform::CredentialStore& credentials,
                            platform::Worker& worker, std::function<std::string()> status, StoreRecovery recovery,
                            std::function<app::Shell*()> shell, std::function<app::SyncAccount*()> sync,
                            std::function<app::UpdateService*()> updates) {
  // Later additions replace earlier ones of the same name, so a service command sharing a host
  // command's name would take its place.
  addVersionCommand(table, std::move(version));
  addCredentialCommands(table, credentials, worker);
  table.add("app_status", [status = std::move(status)](const simdjson::dom::object&, Reply reply) { reply(status()); });
  table.add("progress_store_retry",
            [retry = std::move(recovery.retry)](const simdjson::dom::object&, Reply reply) { retry(std::move(reply)); });
  table.add("progress_store_move_aside", [moveAside = std::move(recovery.moveAside)](const simdjson::dom::object&,
                                                                                    Reply reply) {
    moveAside(std::move(reply));
  });
  for (auto& command : app::shellCommands(std::move(shell))) table.add(std::move(command));
  for (auto& command : app::updateCommands(std::move(updates))) table.add(std::move(command));
  for (auto& command : app::syncCommands(std::move(sync))) table.add(std::move(command));
  addFaultCommand(table);
}

}  // namespace tesmel::host
