/*
 * Computes the vocabulary progress snapshot for a day and prints it as one JSON object. The states
 * input is read before the dictionary loads, so a bad input is reported even when the dictionary
 * is also bad. The snapshot's learned ids then decide which levels can be measured, through a quiz
 * index built over the whole dictionary.
 */
#include <ostream>

#include "engine/core/json_writer.h"
#include "engine/core/quiz.h"
#include "engine/core/vocab_screen.h"
#include "tools/tesmel-tool/conformance_input.h"

namespace tesmel::tool {

// vocab-progress --dict FILE: {"states":[...],"today":..} -> the snapshot with the
// measurable levels; learnedIDs in the order the rows gave them.
int vocabProgress(const Invocation& call) {
  simdjson::dom::parser parser;
  std::string text;
  auto input = readStatesInput(parser, call, text);
  if (!input) return fail(call, "vocab-progress", input.error());
  auto store = loadDictionary(call);
  if (!store) return fail(call, "vocab-progress", store.error());

  const core::VocabProgress progress = core::vocabProgress(store->all(), input->states, input->today);
  const core::QuizIndex index(store->all());
  const auto measurable = core::vocabMeasurableLevels(store->all(), index, progress.learnedIDs);

  JsonWriter out;
  out.beginObject().key("day").value(progress.day).key("learnedIDs").beginArray();
  for (const std::string_view id : progress.learnedIDs) out.value(id);
  out.endArray().key("unlearned").beginArray();
  for (const std::int64_t count : progress.unlearned) out.value(count);
  out.endArray().key("learned").value(progress.learned).key("dictSize").value(progress.dictSize);
  out.key("measurable").beginArray();
  // The flags are written in the order vocabMeasurableLevels gives them.
  for (const bool flag : measurable) out.value(flag);
  out.endArray().endObject();
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
