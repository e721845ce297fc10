/*
 * Scans one JSON value over a copy, since the scanner writes into its buffer, and reports the
 * first error or any trailing text.
 */
#include "engine/core/json_error.h"

#include "engine/core/json_scanner.h"

namespace tesmel {

std::optional<std::string> jsonSyntaxError(std::string_view text) {
  std::string copy(text);
  JsonScanner scanner(copy.data(), copy.size());
  if (!scanner.skipValue()) return scanner.error();
  if (!scanner.atEnd()) {
    scanner.fail("text after the JSON value");
    return scanner.error();
  }
  return std::nullopt;
}

}  // namespace tesmel
