// arrange --count C --correct K --seed N: stored positions in display order.
#include <ostream>

#include "engine/core/relations.h"
#include "tools/tesmel-tool/question_json.h"

namespace tesmel::tool {

int arrange(const Invocation& call) {
  // The count bounds the positions list; a relations file never holds more than a few.
  constexpr std::int64_t MAX_COUNT = 1'000'000;
  const auto count = integerOption(call, "arrange", "--count", 1, MAX_COUNT);
  const auto correct = count ? integerOption(call, "arrange", "--correct", 0, *count - 1) : std::nullopt;
  const auto seed = integerOption(call, "arrange", "--seed", 0, UINT32_MAX);
  if (!count || !correct || !seed) return 2;
  JsonWriter out;
  out.beginArray();
  for (const std::size_t position : core::arrangeOptions(static_cast<std::size_t>(*count), static_cast<std::size_t>(*correct),
                                                         static_cast<std::uint32_t>(*seed))) {
    out.value(static_cast<std::int64_t>(position));
  }
  out.endArray();
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
