// Review states as JSON objects with the field names of ReviewState, for the tool's
// conformance commands.
#pragma once

#include <string>

#include <simdjson.h>

#include "engine/core/result.h"
#include "engine/core/state_json.h"
#include "engine/wire/whole_number.h"

namespace tesmel::tool {

// Parses standard input's text as one JSON document; a syntax error says where.
Result<simdjson::dom::element> parseJson(simdjson::dom::parser& parser, const std::string& text);

using core::readState;
using core::readStates;
using wire::wholeNumber;
using core::writeState;

}  // namespace tesmel::tool
