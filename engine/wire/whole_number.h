// Whole numbers in JSON: every reader of states, sync rows and records takes 3 and 3.0
// alike and refuses 3.5, so that a peer that writes its integers through doubles is read
// as it meant.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>

namespace tesmel::wire {

// Every double below 2^63 in magnitude converts to int64 exactly.
inline constexpr double ANY_INT64 = 9223372036854774784.0;  // the largest double below 2^63
// The largest magnitude up to which every whole double is exact (2^53).
inline constexpr double EXACT_IN_DOUBLE = 9007199254740992.0;

// The value of a JSON integer within int64, or of a number with no fractional part whose
// magnitude is at most `limit` (never beyond ANY_INT64); nothing for anything else,
// integers beyond int64 included.
std::optional<std::int64_t> wholeNumber(simdjson::dom::element value, double limit = ANY_INT64);

}  // namespace tesmel::wire
