/*
 * Converts review states to and from sync wire rows, and writes and reads the service's JSON.
 * writeRequest serialises the key, the cursor and the changes. parseResponse checks the reply's
 * top-level members and hands each element of changes to readRow, which validates one row's
 * members and their types. Any malformed part stops the parse with an Error that says where it
 * failed, so a reply is used either whole or not at all. toRow and fromRow map between ReviewState
 * fields and the short row keys.
 */
#include "engine/sync/protocol.h"

#include <simdjson.h>

#include <limits>

#include "engine/core/json_error.h"
#include "engine/core/json_writer.h"
#include "engine/wire/whole_number.h"

namespace tesmel::sync {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Any JSON number becomes a double, so integers beyond 2^53 lose precision; strings, booleans and
// null give nullopt.
std::optional<double> number(element value) {
  switch (value.type()) {
    case element_type::DOUBLE: return double(value);
    case element_type::INT64: return static_cast<double>(std::int64_t(value));
    case element_type::UINT64: return static_cast<double>(std::uint64_t(value));
    default: return std::nullopt;
  }
}

// An integer member, also when written as a whole double ("3.0") that is exact.
std::optional<std::int64_t> integer(element value) { return wire::wholeNumber(value, wire::EXACT_IN_DOUBLE); }

Result<SyncStateRow> readRow(element value, std::size_t index) {
  // Errors name the row by its index, for example "sync reply: changes[3] has no \"u\"".
  const std::string where = "sync reply: changes[" + std::to_string(index) + "]";
  simdjson::dom::object object;
  if (value.get_object().get(object)) return Error{where + " is not an object"};
  SyncStateRow row;
  element member;
  // Besides returning the member, this leaves it in `member` for the caller.
  auto required = [&](const char* name) -> Result<element> {
    if (object[name].get(member)) return Error{where + " has no \"" + name + "\""};
    return member;
  };
  auto bad = [&](const char* name) { return Error{where + "." + name + " has the wrong type"}; };

  auto w = required("w");
  std::string_view text;
  if (!w) return Error{w.error()};
  if (w->get_string().get(text)) return bad("w");
  row.w = std::string(text);
  // s and d are optional: when absent or null, the row keeps its default, but any other value that
  // is not a number is an error.
  for (auto [name, slot] : {std::pair{"s", &row.s}, std::pair{"d", &row.d}}) {
    if (object[name].get(member) || member.is_null()) continue;
    auto n = number(member);
    if (!n) return bad(name);
    *slot = *n;
  }
  auto e = required("e");
  if (!e) return Error{e.error()};
  auto ease = number(*e);
  if (!ease) return bad("e");
  row.e = *ease;
  // i, r, l and u are all required and must be exact whole numbers, so 3.5 is rejected.
  for (auto [name, slot] : {std::pair{"i", &row.i}, std::pair{"r", &row.r}, std::pair{"l", &row.l},
                            std::pair{"u", &row.u}}) {
    auto found = required(name);
    if (!found) return Error{found.error()};
    auto n = integer(*found);
    if (!n) return bad(name);
    *slot = *n;
  }
  // lr is optional: when absent or null it is left unset, and otherwise it must be a string.
  if (!object["lr"].get(member) && !member.is_null()) {
    if (member.get_string().get(text)) return bad("lr");
    row.lr = std::string(text);
  }
  auto nr = required("nr");
  if (!nr) return Error{nr.error()};
  if (nr->get_string().get(text)) return bad("nr");
  row.nr = std::string(text);
  auto rc = required("rc");
  if (!rc) return Error{rc.error()};
  simdjson::dom::array grades;
  if (rc->get_array().get(grades)) return bad("rc");
  for (element grade : grades) {
    auto n = integer(grade);
    // Each recent grade must be an integer from 1 to 4 before it becomes a RatingValue.
    if (!n || *n < 1 || *n > 4) return bad("rc");
    row.rc.push_back(static_cast<core::RatingValue>(*n));
  }
  return row;
}

}  // namespace

SyncStateRow toRow(const core::ReviewState& state) {
  return SyncStateRow{state.wordID, state.stability, state.difficulty, state.ease, state.interval, state.reps,
                      state.lapses, state.lastReview, state.nextReview, state.recent, state.updatedAt};
}

core::ReviewState fromRow(const SyncStateRow& row, const core::ReviewState* local) {
  core::ReviewState state;
  state.wordID = row.w;
  state.stability = row.s.value_or(0);
  // A missing or non-positive difficulty falls back to the local state's when one is passed, and
  // to 0 otherwise; for example, d absent with a local difficulty of 5.2 keeps 5.2. Stability has
  // no such fallback and becomes 0.
  state.difficulty = row.d && *row.d > 0 ? *row.d : local ? local->difficulty : 0;
  state.ease = row.e;
  state.interval = row.i;
  state.reps = row.r;
  state.lapses = row.l;
  state.lastReview = row.lr;
  state.nextReview = row.nr;
  state.recent = row.rc;
  state.updatedAt = row.u;
  return state;
}

std::string writeRequest(const SyncRequestBody& body) {
  JsonWriter json;
  json.beginObject().key("k").value(body.k).key("since").value(body.cursor.since);
  json.key("sinceWord").value(body.cursor.sinceWord).key("changes").beginArray();
  for (const SyncStateRow& row : body.changes) writeRow(json, row);
  json.endArray().endObject();
  return json.take();
}

Result<SyncResponseBody> parseResponse(std::string_view text) {
  simdjson::dom::parser parser;
  element root;
  if (parser.parse(text.data(), text.size()).get(root)) {
    return Error{"sync reply: " + jsonSyntaxError(text).value_or("not JSON")};
  }
  simdjson::dom::object object;
  if (root.get_object().get(object)) return Error{"sync reply: not a JSON object"};
  SyncResponseBody reply;
  element member;
  // now is lenient: a value that is not a number gives 0 instead of an error.
  if (!object["now"].get(member)) reply.now = number(member).value_or(0);
  if (!object["dropped"].get(member)) {
    auto dropped = integer(member);
    if (!dropped) return Error{"sync reply: \"dropped\" is not an integer"};
    reply.dropped = *dropped;
  }
  // When more is absent, the default stays; when present, it must be a boolean.
  if (!object["more"].get(member)) {
    if (member.get_bool().get(reply.more)) return Error{"sync reply: \"more\" is not a boolean"};
  }
  // A null cursor counts as no cursor. Otherwise since must be a number and sinceWord a string,
  // and both are required.
  if (!object["cursor"].get(member) && !member.is_null()) {
    element since, word;
    std::string_view sinceWord;
    auto sinceValue = member["since"].get(since) ? std::nullopt : number(since);
    if (!sinceValue || member["sinceWord"].get(word) || word.get_string().get(sinceWord)) {
      return Error{"sync reply: \"cursor\" is not a cursor"};
    }
    reply.cursor = SyncCursor{*sinceValue, std::string(sinceWord)};
  }
  // When changes is absent, the list stays empty; when present, every row must read or the whole
  // reply fails.
  if (!object["changes"].get(member)) {
    simdjson::dom::array rows;
    if (member.get_array().get(rows)) return Error{"sync reply: \"changes\" is not an array"};
    reply.changes.reserve(rows.size());
    std::size_t index = 0;
    for (element value : rows) {
      auto row = readRow(value, index++);
      if (!row) return Error{row.error()};
      reply.changes.push_back(std::move(row).value());
    }
  }
  return reply;
}

}  // namespace tesmel::sync
