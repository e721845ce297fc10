// Relations files from arbitrary bytes: reading never crashes or leaks, a file is used
// whole or not at all, and every question made from a file that was read is well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include <simdjson.h>

#include "engine/core/relations.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The number of distinct word ids of a file that has the right shape at the top, or -1.
long distinctWords(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::object top;
  if (parser.parse(simdjson::padded_string(text)).get_object().get(top)) return -1;
  // A repeated key counts by its last occurrence.
  simdjson::dom::element last;
  for (const auto field : top) {
    if (field.key == "words") last = field.value;
  }
  simdjson::dom::object words;
  if (last.get_object().get(words)) return -1;
  std::unordered_set<std::string_view> ids;
  for (const auto member : words) ids.insert(member.key);
  return static_cast<long>(ids.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesmel::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = Relations::read(text);
  const Relations parsed = Relations::parse(text);
  if (!read) {
    check(parsed.empty());
    check(!read.error().empty());
    return 0;
  }
  check(static_cast<long>(read->size()) == distinctWords(text));
  check(parsed.size() == read->size());
  for (const std::string_view id : read->wordIDs()) {
    const std::size_t count = read->advancedCount(id);
    for (std::int64_t number = -1; number <= static_cast<std::int64_t>(count); ++number) {
      for (const std::uint32_t seed : {0U, 2664951722U}) {
        const auto question = read->advancedQuestion(id, number, seed);
        if (!question) continue;
        check(number >= 0 && number < static_cast<std::int64_t>(count));
        check(!question->options.empty() && question->options.size() <= ADVANCED_MAX_OPTIONS);
        check(question->correctIndex < question->options.size());
      }
    }
    read->nuanceRivals(id);
    read->kin(id);
  }
  return 0;
}
