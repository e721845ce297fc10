/*
 * Reads the JSON object that the scheduling conformance commands take on standard input, one field
 * at a time, turning any missing or mistyped field into an Error that names the field. The DOM
 * values it returns belong to the caller's simdjson parser, so that parser must outlive them and
 * must not parse again while they are in use. readStatesInput chains the object, states and today
 * readers and returns the first failure it meets.
 */
#include "tools/tesmel-tool/conformance_input.h"

#include <ostream>

#include "engine/core/day.h"
#include "tools/tesmel-tool/state_json.h"

namespace tesmel::tool {
namespace {

// For example, fieldError("today", "a day \"YYYY-MM-DD\"") gives: field "today" must be a day
// "YYYY-MM-DD".
Error fieldError(std::string_view name, std::string_view expected) {
  return Error{"field \"" + std::string(name) + "\" must be " + std::string(expected)};
}

}  // namespace

Result<simdjson::dom::object> readInputObject(simdjson::dom::parser& parser, const Invocation& call, std::string& text) {
  text = call.readInput();
  auto root = parseJson(parser, text);
  if (!root) return Error{root.error()};
  simdjson::dom::object object;
  // Valid JSON that is an array, a string or a number is rejected here.
  if (root->get_object().get(object)) return Error{"input must be a JSON object"};
  return object;
}

Result<core::DayKey> readDayField(simdjson::dom::object input, std::string_view name) {
  std::string_view text;
  // A missing field, a non-string and a string that isDayKey rejects all give the same message.
  if (input[name].get_string().get(text) || !core::isDayKey(text)) return fieldError(name, "a day \"YYYY-MM-DD\"");
  return core::DayKey(text);
}

Result<std::int64_t> readIntegerField(simdjson::dom::object input, std::string_view name,
                                      std::optional<std::int64_t> fallback) {
  simdjson::dom::element value;
  // Only an absent key takes the fallback; a present value still goes through wholeNumber and can
  // fail even when a fallback exists.
  if (input[name].get(value)) {
    if (fallback) return *fallback;
    return fieldError(name, "a whole number");
  }
  const auto number = wholeNumber(value);
  if (!number) return fieldError(name, "a whole number");
  return *number;
}

Result<double> readNumberField(simdjson::dom::object input, std::string_view name) {
  double number = 0;
  // simdjson's get_double also accepts JSON integers, so both 3 and 3.5 pass; strings, booleans
  // and null do not.
  if (input[name].get_double().get(number)) return fieldError(name, "a number");
  return number;
}

Result<std::vector<core::ReviewState>> readStatesField(simdjson::dom::object input) {
  simdjson::dom::element states;
  if (input["states"].get(states)) return fieldError("states", "an array of states");
  return readStates(states);
}

// Fields are checked in order (object, then states, then today), so a bad states array hides a bad
// today.
Result<StatesInput> readStatesInput(simdjson::dom::parser& parser, const Invocation& call, std::string& text) {
  auto input = readInputObject(parser, call, text);
  if (!input) return Error{input.error()};
  auto states = readStatesField(*input);
  if (!states) return Error{states.error()};
  auto today = readDayField(*input, "today");
  if (!today) return Error{today.error()};
  return StatesInput{*input, std::move(states).value(), std::move(today).value()};
}

Result<core::WordStore> loadDictionary(const Invocation& call) {
  const auto path = call.option("--dict");
  if (!path) return Error{"--dict FILE is required"};
  return core::WordStore::loadFile(std::string(*path));
}

// Always 1, which keeps bad input apart from the 2 that runTool and validateDict return for usage
// errors.
int fail(const Invocation& call, std::string_view command, const std::string& message) {
  call.err << command << ": " << message << "\n";
  return 1;
}

}  // namespace tesmel::tool
