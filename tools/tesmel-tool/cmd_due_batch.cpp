/*
 * Picks the batch of due words for a comeback session and prints their ids as a JSON array. The
 * dictionary loads first, then the states input, the limit and the optional exclusion list are
 * read. A scheduler built over the dictionary chooses the words, and their ids are written in the
 * order it returns them.
 */
#include <ostream>

#include "engine/core/comeback.h"
#include "engine/core/json_writer.h"
#include "engine/core/scheduler.h"
#include "tools/tesmel-tool/command.h"
#include "tools/tesmel-tool/conformance_input.h"

namespace tesmel::tool {

// {"states":[...],"limit":N,"excluding":[ids...],"today":...} with --dict FILE -> [ids...].
// "limit" defaults to the comeback batch size and "excluding" to none.
int dueBatch(const Invocation& call) {
  auto words = loadDictionary(call);
  if (!words) return fail(call, "due-batch", words.error());
  simdjson::dom::parser parser;
  std::string text;
  auto input = readStatesInput(parser, call, text);
  if (!input) return fail(call, "due-batch", input.error());
  auto limit = readIntegerField(input->object, "limit", core::COMEBACK_BATCH_SIZE);
  if (!limit) return fail(call, "due-batch", limit.error());

  // The ids are views into the parsed document, so they stay valid only while parser lives, which
  // is until the end of the command.
  std::vector<std::string_view> excluding;
  simdjson::dom::element excludingJson;
  if (!input->object["excluding"].get(excludingJson)) {
    simdjson::dom::array items;
    // A present field that is not an array, or any item that is not a string, fails the whole
    // command rather than being skipped.
    if (excludingJson.get_array().get(items)) return fail(call, "due-batch", "field \"excluding\" must be an array of ids");
    for (auto item : items) {
      std::string_view id;
      if (item.get_string().get(id)) return fail(call, "due-batch", "field \"excluding\" must hold only string ids");
      excluding.push_back(id);
    }
  }

  const core::ReviewScheduler scheduler(*words);
  JsonWriter out;
  out.beginArray();
  for (const core::Word* word : scheduler.dueBatch(input->states, *limit, excluding, input->today)) {
    out.value(word->id);
  }
  out.endArray();
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
