/*
 * Parses input text as one JSON document. A parse failure becomes an Error that locates the syntax
 * fault where jsonSyntaxError can, and otherwise says "invalid JSON".
 */
#include "tools/tesmel-tool/state_json.h"

#include "engine/core/json_error.h"

namespace tesmel::tool {

Result<simdjson::dom::element> parseJson(simdjson::dom::parser& parser, const std::string& text) {
  simdjson::dom::element root;
  if (parser.parse(text).get(root)) {
    return Error{"input is not JSON: " + jsonSyntaxError(text).value_or("invalid JSON")};
  }
  return root;
}

}  // namespace tesmel::tool
