/*
 * Builds the bridge's sync and account commands. Each handler reads its string arguments from the
 * JSON object and calls the matching SyncAccount request. It then answers from the completion that
 * request calls later, turning a Result<bool> into a JSON bool, a Result<std::string> into a JSON
 * string and a Status through statusResult. A missing argument is answered at once, and
 * SyncAccount is not asked. syncStatusJson is the one serialisation of SyncStatus, shared by
 * sync_status and the status event.
 */
#include "engine/app/sync_commands.h"

#include <optional>
#include <utility>

#include "engine/core/json_writer.h"

namespace tesmel::app {

namespace {

std::string_view phaseName(sync::SyncPhaseKind kind) {
  switch (kind) {
    case sync::SyncPhaseKind::idle: return "idle";
    case sync::SyncPhaseKind::syncing: return "syncing";
    case sync::SyncPhaseKind::failed: return "failed";
  }
  // Reached only with a value outside the three enumerators, which then reads as idle.
  return "idle";
}

// The phase travels as its name beside its message, with the pass's three counts as plain numbers.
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

// A failure passes through unchanged, so the page can tell a plain false ("not a key", "not
// deleted") from an error.
CommandResult flagResult(const Result<bool>& flag) {
  return flag ? CommandResult(JsonWriter().value(*flag).take()) : CommandResult(flag.failure());
}

CommandResult textResult(const Result<std::string>& text) {
  return text ? CommandResult(JsonWriter().value(*text).take()) : CommandResult(text.failure());
}

}  // namespace

// Writes every SyncStatus field, mailRecipient included. The optional key and lastSyncedAt go
// through the writer's optional overloads.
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
      .key("mailRecipient").value(status.mailRecipient)
      .endObject()
      .take();
}

// bind hands the getter itself to command<SyncAccount>, not a SyncAccount resolved here, so the
// list can be built while the shell is still loading.
std::vector<NamedHandler> syncCommands(std::function<SyncAccount*()> sync) {
  using Args = const simdjson::dom::object&;
  auto bind = [sync](std::string name, std::function<void(SyncAccount&, Args, Reply)> body) {
    return command<SyncAccount>(std::move(name), sync, std::move(body));
  };

  std::vector<NamedHandler> commands;
  commands.push_back(bind("sync_status", [](SyncAccount& s, Args, Reply reply) {
    reply(syncStatusJson(s.status()));
  }));
  commands.push_back(bind("sync_now", [](SyncAccount& s, Args, Reply reply) {
    // The reply moves into the completion and runs once, when the outcome arrives. That includes
    // the immediate syncing answer when a pass is already under way.
    s.syncNow([reply = std::move(reply)](sync::SyncOutcome outcome) { reply(outcomeJson(outcome)); });
  }));
  commands.push_back(bind("sync_create_key", [](SyncAccount& s, Args, Reply reply) {
    s.createKey([reply = std::move(reply)](Result<std::string> key) { reply(textResult(key)); });
  }));
  commands.push_back(bind("sync_enter_key", [](SyncAccount& s, Args args, Reply reply) {
    auto key = stringArgument(args, "key");
    // A missing or non-string key is answered with the argument failure, and enterKey is never
    // called.
    if (!key) return reply(key.failure());
    // The typed key becomes a std::string of its own, because the request is carried past this
    // handler's return.
    s.enterKey(std::string(*key), [reply = std::move(reply)](Result<bool> entered) { reply(flagResult(entered)); });
  }));
  commands.push_back(bind("sync_switch_off", [](SyncAccount& s, Args, Reply reply) {
    s.switchOff([reply = std::move(reply)](Status off) { reply(statusResult(off)); });
  }));
  commands.push_back(bind("sync_delete_server_data", [](SyncAccount& s, Args, Reply reply) {
    s.deleteServerData([reply = std::move(reply)](Result<bool> deleted) { reply(flagResult(deleted)); });
  }));
  commands.push_back(bind("account_request_code", [](SyncAccount& s, Args args, Reply reply) {
    auto email = stringArgument(args, "email");
    if (!email) return reply(email.failure());
    s.requestCode(std::string(*email), [reply = std::move(reply)](Result<std::string> challenge) {
      reply(textResult(challenge));
    });
  }));
  commands.push_back(bind("account_sign_in", [](SyncAccount& s, Args args, Reply reply) {
    // The arguments are checked in order, so when both are missing only the challenge's failure is
    // reported.
    auto challenge = stringArgument(args, "challenge");
    if (!challenge) return reply(challenge.failure());
    auto code = stringArgument(args, "code");
    if (!code) return reply(code.failure());
    s.signIn(std::string(*challenge), std::string(*code), [reply = std::move(reply)](Result<account::SignInStep> step) {
      if (!step) return reply(step.failure());
      // Any step other than merge is reported as "done".
      reply(JsonWriter().value(*step == account::SignInStep::merge ? "merge" : "done").take());
    });
  }));
  commands.push_back(bind("account_confirm_merge", [](SyncAccount& s, Args, Reply reply) {
    s.confirmMerge([reply = std::move(reply)](Result<bool> confirmed) { reply(flagResult(confirmed)); });
  }));
  commands.push_back(bind("account_cancel_merge", [](SyncAccount& s, Args, Reply reply) {
    // cancelMerge yields no value, so its answer is null once the cancel has gone through.
    s.cancelMerge([reply = std::move(reply)] { reply(nullResult()); });
  }));
  commands.push_back(bind("account_sign_out", [](SyncAccount& s, Args, Reply reply) {
    s.signOut([reply = std::move(reply)](Status out) { reply(statusResult(out)); });
  }));
  commands.push_back(bind("account_delete", [](SyncAccount& s, Args args, Reply reply) {
    auto scope = stringArgument(args, "scope");
    if (!scope) return reply(scope.failure());
    // Only the two scopes the service knows: nothing the page sends reaches the URL.
    if (*scope != "all" && *scope != "account") {
      return reply(argumentError("scope", "\"all\" or \"account\""));
    }
    // After the check above, only these two strings reach this point. Anything other than "all"
    // means the account scope.
    s.deleteAccount(*scope == "all" ? account::DeleteScope::all : account::DeleteScope::account,
                    [reply = std::move(reply)](Status deleted) { reply(statusResult(deleted)); });
  }));
  return commands;
}

}  // namespace tesmel::app
