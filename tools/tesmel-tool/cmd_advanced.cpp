// advanced --relations FILE --word ID --number K --seed N: one advanced question, or null.
#include <ostream>

#include "engine/core/relations.h"
#include "tools/tesmel-tool/question_json.h"

namespace tesmel::tool {

int advanced(const Invocation& call) {
  const auto path = requiredOption(call, "advanced", "--relations");
  const auto word = requiredOption(call, "advanced", "--word");
  const auto number = integerOption(call, "advanced", "--number", INT64_MIN, INT64_MAX);
  const auto seed = integerOption(call, "advanced", "--seed", 0, UINT32_MAX);
  if (!path || !word || !number || !seed) return 2;
  const core::Relations relations = loadRelations(call, "advanced", *path);
  JsonWriter out;
  writeAdvancedQuestion(out, relations.advancedQuestion(*word, *number, static_cast<std::uint32_t>(*seed)));
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
