/*
 * Puts a ProgressTable on the bridge. The always-registered commands read the table and its save
 * status, retry failed writes, or reset the progress. Three automation-only commands set and read
 * states directly. The handlers only translate JSON; progress_reset is the one that replies later,
 * once the store's reset finishes.
 */
#include "engine/app/progress_commands.h"

#include "engine/core/json_writer.h"
#include "engine/core/state_json.h"

namespace tesmel::app {

std::string saveStatusJson(const SaveStatus& status) {
  JsonWriter json;
  // unsaved counts only grades whose write failed, not those still being written. The message is
  // written as null when empty; because saveStatus fills it only while unsaved > 0, a clean table
  // gives {"unsaved":0,"message":null}.
  json.beginObject().key("unsaved").value(static_cast<std::int64_t>(status.unsaved)).key("message");
  if (status.message.empty()) {
    json.null();
  } else {
    json.value(status.message);
  }
  return json.endObject().take();
}

std::vector<NamedHandler> progressCommands(ServiceOf<ProgressTable> table) {
  using Args = const simdjson::dom::object&;
  std::vector<NamedHandler> commands;
  commands.push_back(command<ProgressTable>("shell_states", table, [](ProgressTable& t, Args, Reply reply) {
    JsonWriter json;
    json.beginArray();
    for (const auto& state : t.states()) core::writeState(json, state);
    reply(json.endArray().take());
  }));
  commands.push_back(command<ProgressTable>("progress_save_status", table, [](ProgressTable& t, Args, Reply reply) {
    reply(saveStatusJson(t.saveStatus()));
  }));
  commands.push_back(command<ProgressTable>("progress_save_retry", table, [](ProgressTable& t, Args, Reply reply) {
    // Replies before the retried writes land; their outcome shows later through
    // progress_save_status.
    t.retryUnsaved();
    reply(nullResult());
  }));
  commands.push_back(command<ProgressTable>("progress_reset", table, [](ProgressTable& t, Args, Reply reply) {
    t.resetProgress([reply = std::move(reply)](Status done) { reply(statusResult(done)); });
  }));

  // Captures commands by reference, and it is used only before the vector is returned.
  auto automation = [&commands](NamedHandler handler) {
    handler.automationOnly = true;
    commands.push_back(std::move(handler));
  };
  automation(command<ProgressTable>("review_state_for", table, [](ProgressTable& t, Args args, Reply reply) {
    // A missing or non-string wordID replies with stringArgument's failure and leaves the table
    // untouched.
    auto id = stringArgument(args, "wordID");
    if (!id) return reply(id.failure());
    reply(stateJson(t.stateFor(*id)));
  }));
  automation(command<ProgressTable>("review_has_studied", table, [](ProgressTable& t, Args args, Reply reply) {
    auto id = stringArgument(args, "wordID");
    if (!id) return reply(id.failure());
    reply(JsonWriter().value(t.hasStudied(*id)).take());
  }));
  automation(command<ProgressTable>("review_graded", table, [](ProgressTable& t, Args args, Reply reply) {
    auto state = stateArgument(args, "state");
    if (!state) return reply(state.failure());
    // onGraded keeps the state at once and posts its write, so null is sent before the write
    // lands.
    t.onGraded(std::move(*state));
    reply(nullResult());
  }));
  return commands;
}

}  // namespace tesmel::app
