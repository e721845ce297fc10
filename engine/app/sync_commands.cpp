#include "engine/app/sync_commands.h"

#include <optional>
#include <utility>

#include "engine/core/json_writer.h"

namespace tesmel::app {

namespace {

constexpr std::string_view NULL_JSON = "null";

std::string_view phaseName(sync::SyncPhaseKind kind) {
  switch (kind) {
    case sync::SyncPhaseKind::idle: return "idle";
    case sync::SyncPhaseKind::syncing: return "syncing";
    case sync::SyncPhaseKind::failed: return "failed";
  }
  return "idle";
}

std::string outcomeJson(const sync::SyncOutcome& outcome) {
  return JsonWriter()
      .beginObject()
      .key("phase").value(phaseName(outcome.phase.kind))
      .key("message").value(outcome.phase.message)
      .key("received").value(outcome.received)
      .key("sent").value(outcome.sent)
      .key("dropped").value(outcome.dropped)
      .endObject()
      .take();
}

CommandResult statusResult(const Status& status) {
  return status ? CommandResult(std::string(NULL_JSON)) : CommandResult(Error{status.error()});
}

CommandResult flagResult(const Result<bool>& flag) {
  return flag ? CommandResult(JsonWriter().value(*flag).take()) : CommandResult(Error{flag.error()});
}

CommandResult textResult(const Result<std::string>& text) {
  return text ? CommandResult(JsonWriter().value(*text).take()) : CommandResult(Error{text.error()});
}

// A string argument, or the reply that says it is missing.
std::optional<std::string> stringArgument(const simdjson::dom::object& args, std::string_view command,
                                          std::string_view name, const Reply& reply) {
  std::string_view value;
  if (args[name].get_string().get(value)) {
    reply(Error{std::string(command) + ": the argument \"" + std::string(name) + "\" must be a string"});
    return std::nullopt;
  }
  return std::string(value);
}

using SyncHandler = std::function<void(SyncAccount&, const simdjson::dom::object&, Reply)>;

}  // namespace

std::string syncStatusJson(const SyncStatus& status) {
  return JsonWriter()
      .beginObject()
      .key("configured").value(status.configured)
      .key("enabled").value(status.enabled)
      .key("key").value(status.key)
      .key("phaseText").value(status.phaseText)
      .key("syncing").value(status.syncing)
      .key("lastSyncedAt").value(status.lastSyncedAt)
      .key("signedIn").value(status.signedIn)
      .key("mergePending").value(status.mergePending)
      .endObject()
      .take();
}

std::vector<NamedHandler> syncCommands(std::function<SyncAccount*()> sync) {
  auto bind = [sync](std::string name, SyncHandler body) {
    return NamedHandler{name, [sync, name, body = std::move(body)](const simdjson::dom::object& args, Reply reply) {
                          SyncAccount* current = sync();
                          if (!current) return reply(Error{name + ": the dictionary and the progress are still loading"});
                          body(*current, args, std::move(reply));
                        }};
  };

  std::vector<NamedHandler> commands;
  commands.push_back(bind("sync_status", [](SyncAccount& s, const simdjson::dom::object&, Reply reply) {
    reply(syncStatusJson(s.status()));
  }));
  commands.push_back(bind("sync_now", [](SyncAccount& s, const simdjson::dom::object&, Reply reply) {
    s.syncNow([reply = std::move(reply)](sync::SyncOutcome outcome) { reply(outcomeJson(outcome)); });
  }));
  commands.push_back(bind("sync_create_key", [](SyncAccount& s, const simdjson::dom::object&, Reply reply) {
    s.createKey([reply = std::move(reply)](Result<std::string> key) { reply(textResult(key)); });
  }));
  commands.push_back(bind("sync_enter_key", [](SyncAccount& s, const simdjson::dom::object& args, Reply reply) {
    auto key = stringArgument(args, "sync_enter_key", "key", reply);
    if (!key) return;
    s.enterKey(std::move(*key), [reply = std::move(reply)](Result<bool> entered) { reply(flagResult(entered)); });
  }));
  commands.push_back(bind("sync_switch_off", [](SyncAccount& s, const simdjson::dom::object&, Reply reply) {
    s.switchOff([reply = std::move(reply)](Status off) { reply(statusResult(off)); });
  }));
  commands.push_back(bind("sync_delete_server_data", [](SyncAccount& s, const simdjson::dom::object&, Reply reply) {
    s.deleteServerData([reply = std::move(reply)](Result<bool> deleted) { reply(flagResult(deleted)); });
  }));
  commands.push_back(bind("account_request_code", [](SyncAccount& s, const simdjson::dom::object& args, Reply reply) {
    auto email = stringArgument(args, "account_request_code", "email", reply);
    if (!email) return;
    s.requestCode(std::move(*email), [reply = std::move(reply)](Result<std::string> challenge) {
      reply(textResult(challenge));
    });
  }));
  commands.push_back(bind("account_sign_in", [](SyncAccount& s, const simdjson::dom::object& args, Reply reply) {
    auto challenge = stringArgument(args, "account_sign_in", "challenge", reply);
    if (!challenge) return;
    auto code = stringArgument(args, "account_sign_in", "code", reply);
    if (!code) return;
    s.signIn(std::move(*challenge), std::move(*code), [reply = std::move(reply)](Result<account::SignInStep> step) {
      if (!step) return reply(Error{step.error()});
      reply(JsonWriter().value(*step == account::SignInStep::merge ? "merge" : "done").take());
    });
  }));
  commands.push_back(bind("account_confirm_merge", [](SyncAccount& s, const simdjson::dom::object&, Reply reply) {
    s.confirmMerge([reply = std::move(reply)](Result<bool> confirmed) { reply(flagResult(confirmed)); });
  }));
  commands.push_back(bind("account_cancel_merge", [](SyncAccount& s, const simdjson::dom::object&, Reply reply) {
    s.cancelMerge([reply = std::move(reply)] { reply(std::string(NULL_JSON)); });
  }));
  commands.push_back(bind("account_sign_out", [](SyncAccount& s, const simdjson::dom::object&, Reply reply) {
    s.signOut([reply = std::move(reply)](Status out) { reply(statusResult(out)); });
  }));
  commands.push_back(bind("account_delete", [](SyncAccount& s, const simdjson::dom::object& args, Reply reply) {
    auto scope = stringArgument(args, "account_delete", "scope", reply);
    if (!scope) return;
    // Only the two scopes the service knows: nothing the page sends reaches the URL.
    if (*scope != "all" && *scope != "account") {
      return reply(Error{"account_delete: the argument \"scope\" must be \"all\" or \"account\""});
    }
    s.deleteAccount(*scope == "all" ? account::DeleteScope::all : account::DeleteScope::account,
                    [reply = std::move(reply)](Status deleted) { reply(statusResult(deleted)); });
  }));
  return commands;
}

}  // namespace tesmel::app
