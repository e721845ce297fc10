// Where a JSON text goes wrong, in words a person can act on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tesmel {

// "byte 1234 (line 1, column 1235)" for the position `offset` of `text`.
std::string jsonPosition(std::string_view text, std::size_t offset);

// The first syntax error of `text` as JSON (RFC 8259, UTF-8), with its position, or
// nothing when `text` is valid JSON. Meant for the error path: it is exact, not fast.
std::optional<std::string> jsonSyntaxError(std::string_view text);

}  // namespace tesmel
