// Review states as JSON objects with the field names of ReviewState, for the tool's
// conformance commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <simdjson.h>

#include "engine/core/json_writer.h"
#include "engine/core/result.h"
#include "engine/core/types.h"

namespace tesmel::tool {

// Parses standard input's text as one JSON document; a syntax error says where.
Result<simdjson::dom::element> parseJson(simdjson::dom::parser& parser, const std::string& text);

// A JSON number with a whole int64 value (3 or 3.0), or nothing.
std::optional<std::int64_t> wholeNumber(simdjson::dom::element value);

Result<core::ReviewState> readState(simdjson::dom::element object);
Result<std::vector<core::ReviewState>> readStates(simdjson::dom::element array);
void writeState(JsonWriter& out, const core::ReviewState& state);

}  // namespace tesmel::tool
