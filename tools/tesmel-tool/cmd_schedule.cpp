/*
 * Runs the memory model for one card and prints, for each rating outcome, the new stability,
 * difficulty and interval as a JSON array. Stability and difficulty are read as plain numbers and
 * elapsed as whole days. The first bad field ends the command.
 */
#include <ostream>

#include "engine/core/fsrs.h"
#include "engine/core/json_writer.h"
#include "tools/tesmel-tool/command.h"
#include "tools/tesmel-tool/conformance_input.h"

namespace tesmel::tool {

// {"stability":S,"difficulty":D,"elapsed":T} -> the four outcomes, again to easy.
int schedule(const Invocation& call) {
  simdjson::dom::parser parser;
  std::string text;
  auto input = readInputObject(parser, call, text);
  if (!input) return fail(call, "schedule", input.error());
  auto stability = readNumberField(*input, "stability");
  if (!stability) return fail(call, "schedule", stability.error());
  auto difficulty = readNumberField(*input, "difficulty");
  if (!difficulty) return fail(call, "schedule", difficulty.error());
  auto elapsed = readIntegerField(*input, "elapsed");
  // A negative elapsed is refused here, while 0, a review on the same day, is allowed.
  if (!elapsed || *elapsed < 0) return fail(call, "schedule", "field \"elapsed\" must be a whole number of days, 0 or more");

  JsonWriter out;
  out.beginArray();
  for (const core::Scheduled& item : core::schedule({*stability, *difficulty}, *elapsed)) {
    out.beginObject();
    out.key("stability").value(item.memory.stability);
    out.key("difficulty").value(item.memory.difficulty);
    out.key("interval").value(item.interval);
    out.endObject();
  }
  out.endArray();
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
