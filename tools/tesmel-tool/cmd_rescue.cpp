/*
 * Reads review states and a day from standard input and prints the word ids as one JSON array, in
 * the order rescueOrder ranks them.
 */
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
  auto input = readStatesInput(parser, call, text);
  if (!input) return fail(call, "rescue", input.error());

  JsonWriter out;
  out.beginArray();
  const std::span<const core::ReviewState> states(input->states);
  // The returned pointers refer into input->states, which lives until the end of the command.
  for (const core::ReviewState* state : core::rescueOrder(states, input->today)) {
    out.value(state->wordID);
  }
  out.endArray();
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
