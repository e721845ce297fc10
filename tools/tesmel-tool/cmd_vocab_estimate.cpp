/*
 * Checks the inputs of the vocabulary size estimate and prints the estimate as a JSON object, or
 * null. readList reads each array field with readWhole, readTally or a boolean reader, and all of
 * them share one representable flag. A missing field or a value that is not an array is an error,
 * while an element no engine value can hold only clears the flag. core::vocabEstimate is called
 * only when every value is representable, so a count such as 2.5 yields null rather than an error.
 */
#include <algorithm>
#include <memory>
#include <ostream>

#include "engine/core/vocab_size.h"
#include "tools/tesmel-tool/conformance_input.h"
#include "tools/tesmel-tool/state_json.h"

namespace tesmel::tool {
namespace {

// An input list as given, length included. `representable` turns false at an element that
// no engine value can hold (a fraction, a string), whose estimate is null by definition.
template <class T, class ReadOne>
Result<std::vector<T>> readList(simdjson::dom::object input, std::string_view name, std::string_view what,
                                bool& representable, ReadOne readOne) {
  simdjson::dom::array array;
  if (input[name].get_array().get(array)) {
    return Error{"field \"" + std::string(name) + "\" must be an array of " + std::string(what)};
  }
  std::vector<T> values;
  for (const simdjson::dom::element element : array) {
    T value{};
    // A failed element still adds its default value, so the list keeps the length the input gave.
    if (!readOne(element, value)) representable = false;
    values.push_back(value);
  }
  return values;
}

bool readWhole(simdjson::dom::element element, std::int64_t& out) {
  const auto number = wholeNumber(element);
  // On failure out is left as it was, so the caller's default value stands.
  if (number) out = *number;
  return number.has_value();
}

bool readTally(simdjson::dom::element element, core::VocabTally& tally) {
  simdjson::dom::object object;
  if (element.get_object().get(object)) return false;
  simdjson::dom::element asked, correct, wrong;
  // A tally must be an object with asked, correct and wrong all present and whole. A missing key
  // makes the element unrepresentable rather than failing the command.
  return !object["asked"].get(asked) && !object["correct"].get(correct) && !object["wrong"].get(wrong) &&
         readWhole(asked, tally.asked) && readWhole(correct, tally.correct) && readWhole(wrong, tally.wrong);
}

}  // namespace

// vocab-estimate: {"tallies","unlearned","measurable","learned","dictSize"} -> the estimate or null.
int vocabEstimate(const Invocation& call) {
  simdjson::dom::parser parser;
  std::string text;
  auto input = readInputObject(parser, call, text);
  if (!input) return fail(call, "vocab-estimate", input.error());
  bool representable = true;
  auto tallies = readList<core::VocabTally>(*input, "tallies", "tallies", representable, readTally);
  if (!tallies) return fail(call, "vocab-estimate", tallies.error());
  auto unlearned = readList<std::int64_t>(*input, "unlearned", "counts", representable, readWhole);
  if (!unlearned) return fail(call, "vocab-estimate", unlearned.error());
  // std::vector<bool> has no contiguous storage for a span, so flags are kept as chars.
  auto flags = readList<char>(*input, "measurable", "booleans", representable,
                              [](simdjson::dom::element e, char& flag) {
                                bool value = false;
                                if (e.get_bool().get(value)) return false;
                                flag = value ? 1 : 0;
                                return true;
                              });
  if (!flags) return fail(call, "vocab-estimate", flags.error());
  simdjson::dom::element learnedValue, dictValue;
  // Both fields must be present. A present value that is not whole does not fail the command; it
  // only makes the output null.
  if ((*input)["learned"].get(learnedValue)) return fail(call, "vocab-estimate", "field \"learned\" is required");
  if ((*input)["dictSize"].get(dictValue)) return fail(call, "vocab-estimate", "field \"dictSize\" is required");
  std::int64_t learned = 0;
  std::int64_t dictSize = 0;
  if (!readWhole(learnedValue, learned) || !readWhole(dictValue, dictSize)) representable = false;

  // make_unique value-initialises the array, and the copy turns each 0 or 1 char into false or
  // true.
  const auto measurable = std::make_unique<bool[]>(flags->size());
  std::copy(flags->begin(), flags->end(), measurable.get());
  // An unrepresentable input skips the engine entirely and prints null, the same output as when
  // the engine returns no estimate.
  const auto estimate = representable ? core::vocabEstimate(*tallies, *unlearned,
                                                            std::span<const bool>(measurable.get(), flags->size()),
                                                            learned, dictSize)
                                      : std::nullopt;
  JsonWriter out;
  if (!estimate) {
    out.null();
  } else {
    out.beginObject().key("estimate").value(estimate->estimate).key("low").value(estimate->low);
    out.key("high").value(estimate->high).key("estimateRaw").value(estimate->estimateRaw);
    out.key("lowRaw").value(estimate->lowRaw).key("highRaw").value(estimate->highRaw).key("unmeasured").beginArray();
    for (const int level : estimate->unmeasured) out.value(level);
    out.endArray().endObject();
  }
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
