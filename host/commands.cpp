#include "host/commands.h"

#include "engine/app/levels_stats_commands.h"
#include "engine/app/shell_commands.h"
#include "engine/app/sync_commands.h"
#include "engine/core/json_writer.h"

namespace tesmel::host {

void CommandTable::add(std::string name, Handler handler) { handlers_[std::move(name)] = std::move(handler); }

void CommandTable::invoke(std::string_view name, const simdjson::dom::object& args, Reply reply) const {
  auto found = handlers_.find(name);
  if (found == handlers_.end()) {
    reply(Error{"unknown command: " + std::string(name)});
    return;
  }
  found->second(args, std::move(reply));
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> names;
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

void addVersionCommand(CommandTable& table, std::string version) {
  table.add("app_version", [version = std::move(version)](const simdjson::dom::object&, Reply reply) {
    reply(JsonWriter().value(version).take());
  });
}

void addCredentialCommands(CommandTable& table, const platform::CredentialStore& store, SerialWorker& worker) {
  struct Entry {
    std::string_view prefix;    // command name stem
    std::string_view account;   // credential-store account
    std::string_view argument;  // name of the set command's argument
  };
  static constexpr Entry ENTRIES[] = {{"sync_key", "syncKey", "key"}, {"account_token", "accountToken", "token"}};

  for (const Entry& entry : ENTRIES) {
    std::string account(entry.account);
    table.add(std::string(entry.prefix) + "_get", [&store, &worker, account](const simdjson::dom::object&, Reply reply) {
      worker.post(
          [&store, account]() -> CommandResult {
            auto value = store.get(account);
            if (!value) return Error{value.error()};
            return value->has_value() ? JsonWriter().value(**value).take() : std::string("null");
          },
          std::move(reply));
    });

    std::string command = std::string(entry.prefix) + "_set";
    table.add(command, [&store, &worker, account, command, argument = std::string(entry.argument)](
                           const simdjson::dom::object& args, Reply reply) {
      std::string_view value;
      if (args[argument].get_string().get(value)) {
        reply(Error{command + ": the argument \"" + argument + "\" must be a string"});
        return;
      }
      worker.post(
          [&store, account, text = std::string(value)]() -> CommandResult {
            auto stored = store.set(account, text);
            if (!stored) return Error{stored.error()};
            return std::string("null");
          },
          std::move(reply));
    });

    table.add(std::string(entry.prefix) + "_delete",
              [&store, &worker, account](const simdjson::dom::object&, Reply reply) {
                worker.post(
                    [&store, account]() -> CommandResult {
                      auto removed = store.remove(account);
                      if (!removed) return Error{removed.error()};
                      return std::string("null");
                    },
                    std::move(reply));
              });
  }
}

void addShellCommands(CommandTable& table, std::function<app::Shell*()> shell) {
  for (auto& command : app::levelsStatsCommands(shell)) table.add(command.name, std::move(command.handler));
  for (auto& command : app::shellCommands(std::move(shell))) table.add(command.name, std::move(command.handler));
}

void addApplicationCommands(CommandTable& table, std::string version, const platform::CredentialStore& credentials,
                            SerialWorker& worker, std::function<std::string()> status,
                            std::function<app::Shell*()> shell, std::function<app::SyncAccount*()> sync) {
  addVersionCommand(table, std::move(version));
  addCredentialCommands(table, credentials, worker);
  table.add("app_status", [status = std::move(status)](const simdjson::dom::object&, Reply reply) { reply(status()); });
  addShellCommands(table, std::move(shell));
  for (auto& command : app::syncCommands(std::move(sync))) table.add(command.name, std::move(command.handler));
}

app::Shell::Post postTo(SerialWorker& worker) {
  return [&worker](std::function<void()> work, std::function<void()> then) {
    worker.post(
        [work = std::move(work)]() -> Result<std::string> {
          work();
          return std::string();
        },
        [then = std::move(then)](Result<std::string>) { then(); });
  };
}

}  // namespace tesmel::host
