/*
 * Grades one review from a JSON object on standard input and prints the updated review state as
 * one JSON line. The fields are checked in a fixed order: state, then rating, then today, then
 * now. The first bad field ends the command through fail, and only when all of them pass is the
 * rating applied to the state in place.
 */
#include <ostream>

#include "engine/core/review.h"
#include "engine/core/json_writer.h"
#include "tools/tesmel-tool/command.h"
#include "tools/tesmel-tool/conformance_input.h"
#include "tools/tesmel-tool/state_json.h"

namespace tesmel::tool {

// {"state":{...},"rating":R,"today":"YYYY-MM-DD","now":SECONDS} -> the graded state.
int apply(const Invocation& call) {
  simdjson::dom::parser parser;
  std::string text;
  auto input = readInputObject(parser, call, text);
  if (!input) return fail(call, "apply", input.error());
  simdjson::dom::element stateJson;
  if ((*input)["state"].get(stateJson)) return fail(call, "apply", "field \"state\" must be a state object");
  auto state = readState(stateJson);
  if (!state) return fail(call, "apply", state.error());
  auto rating = readIntegerField(*input, "rating");
  // Only 1 to 4 pass this check, so the cast to core::Rating below gets one of those four values.
  if (!rating || *rating < 1 || *rating > 4) return fail(call, "apply", "field \"rating\" must be 1, 2, 3 or 4");
  auto today = readDayField(*input, "today");
  if (!today) return fail(call, "apply", today.error());
  auto now = readIntegerField(*input, "now");
  if (!now) return fail(call, "apply", now.error());

  core::applyRating(static_cast<core::Rating>(*rating), *state, *today, *now);
  JsonWriter out;
  writeState(out, *state);
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
