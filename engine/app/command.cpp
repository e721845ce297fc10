/*
 * Shared pieces for command handlers: withService wraps a handler so it answers busy until the
 * service is ready and names the command in its internal errors, the argument readers turn a
 * missing or wrongly typed argument into an invalidArgument error, and stateJson writes a review
 * state with the same writer used elsewhere.
 */
#include "engine/app/command.h"

#include "engine/core/json_writer.h"
#include "engine/core/state_json.h"

namespace tesmel::app {

// Successes and errors marked forLearner pass through unchanged; any other error gets the command
// name in front, so a not-ready call to a command named "review" answers "review: the dictionary
// and the progress are still loading" unless Error::busy marks it forLearner.
Handler withService(std::string name, std::function<bool()> ready, Handler body) {
  return [name = std::move(name), ready = std::move(ready), body = std::move(body)](const simdjson::dom::object& args,
                                                                                    Reply reply) {
    Reply named = [name, reply = std::move(reply)](CommandResult result) {
      if (result || result.failure().forLearner) return reply(std::move(result));
      Error failure = result.failure();
      failure.message = name + ": " + failure.message;
      reply(std::move(failure));
    };
    if (!ready()) return named(Error::busy("the dictionary and the progress are still loading"));
    body(args, std::move(named));
  };
}

Error argumentError(std::string_view name, std::string_view wanted) {
  return Error::invalidArgument("the argument \"" + std::string(name) + "\" must be " + std::string(wanted));
}

Result<std::string_view> stringArgument(const simdjson::dom::object& args, std::string_view name) {
  std::string_view value;
  // A missing key and a non-string value give the same message. The returned view points into the
  // parsed document behind args and is valid only while it lives.
  if (args[name].get_string().get(value)) return argumentError(name, "a string");
  return value;
}

Result<bool> boolArgument(const simdjson::dom::object& args, std::string_view name) {
  bool value = false;
  if (args[name].get_bool().get(value)) return argumentError(name, "a boolean");
  return value;
}

Result<core::ReviewState> stateArgument(const simdjson::dom::object& args, std::string_view name) {
  simdjson::dom::element object;
  // A missing argument reports "must be a review state"; one that is present but unreadable
  // reports readState's own message instead.
  if (args[name].get(object)) return argumentError(name, "a review state");
  auto state = core::readState(object);
  if (!state) return Error::invalidArgument(state.error());
  return state;
}

std::string stateJson(const core::ReviewState& state) {
  JsonWriter json;
  core::writeState(json, state);
  return json.take();
}

}  // namespace tesmel::app
