// One review state on the wire, and its JSON form: shared by the sync client and
// tesmel-server, so that both write a row the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json_writer.h"
#include "engine/core/types.h"

namespace tesmel::sync {

// One review state on the wire. Older clients omit `s` and `d`; `lr` absent and null
// mean the same.
struct SyncStateRow {
  std::string w;
  std::optional<double> s;
  std::optional<double> d;
  double e = 0;
  std::int64_t i = 0;
  std::int64_t r = 0;
  std::int64_t l = 0;
  std::optional<std::string> lr;
  std::string nr;
  std::vector<core::RatingValue> rc;
  std::int64_t u = 0;

  bool operator==(const SyncStateRow&) const = default;
};

// Members in the wire's order; `s` and `d` only when present, `lr` null when absent.
inline void writeRow(JsonWriter& json, const SyncStateRow& row) {
  json.beginObject().key("w").value(row.w);
  if (row.s) json.key("s").value(*row.s);
  if (row.d) json.key("d").value(*row.d);
  json.key("e").value(row.e).key("i").value(row.i).key("r").value(row.r).key("l").value(row.l);
  json.key("lr").value(row.lr).key("nr").value(row.nr).key("rc").beginArray();
  for (core::RatingValue grade : row.rc) json.value(grade);
  json.endArray().key("u").value(row.u).endObject();
}

}  // namespace tesmel::sync
