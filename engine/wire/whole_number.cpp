#include "engine/wire/whole_number.h"

#include <algorithm>
#include <cmath>

namespace tesmel::wire {

std::optional<std::int64_t> wholeNumber(simdjson::dom::element value, double limit) {
  if (value.type() == simdjson::dom::element_type::INT64) return value.get_int64().value_unsafe();
  if (value.type() != simdjson::dom::element_type::DOUBLE) return std::nullopt;
  const double number = value.get_double().value_unsafe();
  // Checked before converting: a double outside int64 has no integer value, and
  // converting it would be undefined.
  if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > std::min(limit, ANY_INT64)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(number);
}

}  // namespace tesmel::wire
