#include <ostream>

#include "engine/core/comeback.h"
#include "engine/core/json_writer.h"
#include "tools/tesmel-tool/command.h"
#include "tools/tesmel-tool/conformance_input.h"

namespace tesmel::tool {

// {"states":[...],"today":...} -> the ids in rescue order.
int rescue(const Invocation& call) {
  simdjson::dom::parser parser;
  std::string text;
  auto input = readInputObject(parser, call, text);
  if (!input) return fail(call, "rescue", input.error());
  auto states = readStatesField(*input);
  if (!states) return fail(call, "rescue", states.error());
  auto today = readDayField(*input, "today");
  if (!today) return fail(call, "rescue", today.error());

  JsonWriter out;
  out.beginArray();
  for (const core::ReviewState* state : core::rescueOrder(std::span<const core::ReviewState>(*states), *today)) {
    out.value(state->wordID);
  }
  out.endArray();
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
