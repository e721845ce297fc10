// Review states as JSON objects with the field names of ReviewState, as the conformance
// commands and the screens exchange them.
#pragma once

#include <vector>

#include <simdjson.h>

#include "engine/core/json_writer.h"
#include "engine/core/result.h"
#include "engine/core/types.h"

namespace tesmel::core {

// A state object; the error names the word and the field that is missing or mistyped.
Result<ReviewState> readState(simdjson::dom::element object);
Result<std::vector<ReviewState>> readStates(simdjson::dom::element array);
void writeState(JsonWriter& out, const ReviewState& state);

}  // namespace tesmel::core
