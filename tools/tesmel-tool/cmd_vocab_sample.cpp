/*
 * Draws the words for a vocabulary size test and prints each with its level as a JSON array. The
 * studied ids and the seed are checked before the dictionary loads. The sample is then drawn from
 * the whole dictionary through a quiz index, with the studied set and seed passed through
 * unchanged.
 */
#include <ostream>

#include "engine/core/json_writer.h"
#include "engine/core/quiz.h"
#include "engine/core/vocab_size.h"
#include "tools/tesmel-tool/conformance_input.h"

namespace tesmel::tool {

// vocab-sample --dict FILE: {"studied":[ids],"seed":N} -> [{"id":..,"level":..},...].
int vocabSample(const Invocation& call) {
  simdjson::dom::parser parser;
  std::string text;
  auto input = readInputObject(parser, call, text);
  if (!input) return fail(call, "vocab-sample", input.error());
  simdjson::dom::array ids;
  if ((*input)["studied"].get_array().get(ids)) return fail(call, "vocab-sample", "field \"studied\" must be an array of ids");
  core::VocabIDSet studied;
  // Any element that is not a string fails the command with the same message as a missing array.
  for (const simdjson::dom::element id : ids) {
    std::string_view value;
    if (id.get_string().get(value)) return fail(call, "vocab-sample", "field \"studied\" must be an array of ids");
    studied.insert(value);
  }
  auto seed = readIntegerField(*input, "seed");
  // The bounds keep the cast to std::uint32_t below exact, so a seed of 4294967296 is refused
  // rather than wrapping to 0.
  if (!seed || *seed < 0 || *seed > UINT32_MAX) {
    return fail(call, "vocab-sample", "field \"seed\" must be a whole number from 0 to 4294967295");
  }
  auto store = loadDictionary(call);
  if (!store) return fail(call, "vocab-sample", store.error());

  const core::QuizIndex index(store->all());
  JsonWriter out;
  out.beginArray();
  for (const core::VocabItem& item :
       core::vocabSample(store->all(), index, studied, static_cast<std::uint32_t>(*seed))) {
    out.beginObject().key("id").value(item.id).key("level").value(item.level).endObject();
  }
  out.endArray();
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
