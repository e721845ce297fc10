// Where a JSON text goes wrong, in words a person can act on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tesmel {

// The first syntax error of `text` as JSON (RFC 8259, UTF-8), with its position, or
// nothing when `text` is valid JSON. Meant for the error path: it is exact, not fast.
std::optional<std::string> jsonSyntaxError(std::string_view text);

}  // namespace tesmel
