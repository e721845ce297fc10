// What every commands file is made of. A command translates its JSON arguments, calls its
// service and translates the answer back; no rule lives in a handler. It answers once,
// later or at once, with its result as JSON text or with an Error whose kind the screens
// branch on. Every command is declared, with its arguments, result and failure kinds, in
// engine/app/commands.schema.json; a test checks each reply against that declaration.
#pragma once

#include <simdjson.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/types.h"

namespace tesmel::app {

using CommandResult = Result<std::string>;  // JSON text of the result, or the failure
using Reply = std::function<void(CommandResult)>;
using Handler = std::function<void(const simdjson::dom::object& args, Reply reply)>;

struct NamedHandler {
  std::string name;
  Handler handler;
  // Registered only when the application runs with --automation (end-to-end tests).
  bool automationOnly = false;
};

// The service a commands file answers from, or null while the application is loading.
template <class Service>
using ServiceOf = std::function<Service*()>;

// Refuses with `busy` while the service is not there yet, and names the command in every
// message that is not the learner's.
Handler withService(std::string name, std::function<bool()> ready, Handler body);

template <class Service>
NamedHandler command(std::string name, ServiceOf<Service> service,
                     std::function<void(Service&, const simdjson::dom::object&, Reply)> body) {
  auto run = [service, body = std::move(body)](const simdjson::dom::object& args, Reply reply) {
    body(*service(), args, std::move(reply));
  };
  return NamedHandler{name, withService(name, [service] { return service() != nullptr; }, std::move(run))};
}

inline constexpr std::string_view NULL_JSON = "null";
inline CommandResult nullResult() { return std::string(NULL_JSON); }
// null on success, else the failure.
inline CommandResult statusResult(const Status& status) { return status ? nullResult() : CommandResult(status.failure()); }

// A failure of the argument `name`: "the argument "name" must be wanted".
Error argumentError(std::string_view name, std::string_view wanted);
Result<std::string_view> stringArgument(const simdjson::dom::object& args, std::string_view name);
Result<bool> boolArgument(const simdjson::dom::object& args, std::string_view name);
Result<core::ReviewState> stateArgument(const simdjson::dom::object& args, std::string_view name);

std::string stateJson(const core::ReviewState& state);

}  // namespace tesmel::app
