/*
 * Builds the study queue for a day and prints it, with the number of due words, as one JSON
 * object. The states input is read after the dictionary loads, and then the optional levels and
 * toeic fields are checked. The scheduler builds the queue in sequential word order and counts the
 * due words separately, both from the same states and day.
 */
#include <ostream>

#include "engine/core/json_writer.h"
#include "engine/core/scheduler.h"
#include "tools/tesmel-tool/command.h"
#include "tools/tesmel-tool/conformance_input.h"
#include "tools/tesmel-tool/state_json.h"

namespace tesmel::tool {

// {"states":[...],"levels":[...],"toeic":"off|core|corePlus","today":...} with --dict FILE
// -> {"queue":[ids...],"dueCount":N}. Without "levels" new words come from every level.
int queue(const Invocation& call) {
  auto words = loadDictionary(call);
  if (!words) return fail(call, "queue", words.error());
  simdjson::dom::parser parser;
  std::string text;
  auto input = readStatesInput(parser, call, text);
  if (!input) return fail(call, "queue", input.error());

  // Kept optional so that an absent field, meaning every level, stays distinct from a given and
  // possibly empty list.
  std::optional<std::vector<int>> levels;
  simdjson::dom::element levelsJson;
  if (!input->object["levels"].get(levelsJson)) {
    simdjson::dom::array items;
    if (levelsJson.get_array().get(items)) return fail(call, "queue", "field \"levels\" must be an array of levels");
    levels.emplace();
    for (auto item : items) {
      const auto level = wholeNumber(item);
      // One bad level, such as 0 or 100, fails the command; nothing is dropped.
      if (!level || *level < 1 || *level > 99) {
        return fail(call, "queue", "field \"levels\" must hold whole numbers from 1 to 99");
      }
      levels->push_back(static_cast<int>(*level));
    }
  }
  core::ToeicMode mode = core::ToeicMode::off;
  simdjson::dom::element toeicJson;
  if (!input->object["toeic"].get(toeicJson)) {
    std::string_view name;
    // A value that is not a string and an unknown name both end as nullopt, so one message covers
    // both.
    const auto named = toeicJson.get_string().get(name) ? std::nullopt : core::toeicModeNamed(name);
    if (!named) return fail(call, "queue", "field \"toeic\" must be \"off\", \"core\" or \"corePlus\"");
    mode = *named;
  }

  const core::ReviewScheduler scheduler(*words);
  // The span views levels, which outlives the buildQueue call.
  const auto chosen = levels ? std::optional<std::span<const int>>(*levels) : std::nullopt;
  const auto queued = scheduler.buildQueue(input->states, chosen, core::WordOrder::sequential, mode, input->today);
  JsonWriter out;
  out.beginObject().key("queue").beginArray();
  for (const core::Word* word : queued) out.value(word->id);
  out.endArray();
  out.key("dueCount").value(scheduler.dueCount(input->states, input->today));
  out.endObject();
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
