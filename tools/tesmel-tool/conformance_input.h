// Reading the JSON inputs of the scheduling conformance commands (schedule, apply, queue,
// due-batch, rescue): every error names the field that is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "engine/core/result.h"
#include "engine/core/types.h"
#include "engine/core/words.h"
#include "tools/tesmel-tool/command.h"

namespace tesmel::tool {

// Standard input as one JSON object.
Result<simdjson::dom::object> readInputObject(simdjson::dom::parser& parser, const Invocation& call, std::string& text);

// A required "YYYY-MM-DD" field.
Result<core::DayKey> readDayField(simdjson::dom::object input, std::string_view name);
// A whole number field; `fallback` when absent (required when there is none).
Result<std::int64_t> readIntegerField(simdjson::dom::object input, std::string_view name,
                                      std::optional<std::int64_t> fallback = std::nullopt);
// A required number field.
Result<double> readNumberField(simdjson::dom::object input, std::string_view name);
// The required "states" array.
Result<std::vector<core::ReviewState>> readStatesField(simdjson::dom::object input);

// Standard input as {"states":[...],"today":"YYYY-MM-DD", ...}: the shape of every command
// that works on a learner's progress. `object` gives the other fields.
struct StatesInput {
  simdjson::dom::object object;
  std::vector<core::ReviewState> states;
  core::DayKey today;
};
Result<StatesInput> readStatesInput(simdjson::dom::parser& parser, const Invocation& call, std::string& text);

// The dictionary named by --dict.
Result<core::WordStore> loadDictionary(const Invocation& call);

// Reports a failure as "NAME: message" and returns the exit status of bad input.
int fail(const Invocation& call, std::string_view command, const std::string& message);

}  // namespace tesmel::tool
