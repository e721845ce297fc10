/*
 * Exposes UpdateService on the bridge. update_status answers at once from the current state.
 * update_check answers from check's completion, and update_install answers null at once while the
 * phases follow as events.
 */
#include "engine/app/update_commands.h"

#include "engine/core/json_writer.h"

namespace tesmel::app {

std::vector<NamedHandler> updateCommands(ServiceOf<UpdateService> updates) {
  using Args = const simdjson::dom::object&;
  std::vector<NamedHandler> commands;
  commands.push_back(command<UpdateService>("update_status", updates, [](UpdateService& u, Args, Reply reply) {
    reply(JsonWriter()
              .beginObject()
              .key("configured").value(u.configured())
              .key("endpointHost").value(u.endpointHost())
              .key("phase").raw(updatePhaseJson(u.phase()))
              .endObject()
              .take());
  }));
  commands.push_back(command<UpdateService>("update_check", updates, [](UpdateService& u, Args args, Reply reply) {
    auto asked = boolArgument(args, "asked");
    if (!asked) return reply(asked.failure());
    // The phase is read when check calls done. If a later check superseded this one, or an install
    // began, the reply carries whatever phase stands then.
    u.check(*asked, [&u, reply = std::move(reply)] { reply(updatePhaseJson(u.phase())); });
  }));
  commands.push_back(command<UpdateService>("update_install", updates, [](UpdateService& u, Args, Reply reply) {
    // install ignores the request unless an update is available, yet the reply is null either way.
    u.install();
    reply(nullResult());
  }));
  return commands;
}

}  // namespace tesmel::app
