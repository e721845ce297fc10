/*
 * Reads and checks /v1/sync and /v1/delete bodies with simdjson's DOM parser, and writes replies
 * with JsonWriter. parseSyncRequest reads `k`, then an optional `since`/`sinceWord` cursor, then
 * each change through parseRow. Only a fault in the body's shape refuses the whole request with
 * 400 or 413: not an object, a bad `k`, a wrong type or too many rows. A change that fails any
 * bound is only counted in `dropped`, and winnersPerWord then keeps one surviving row per word.
 */
#include "server/sync_protocol.h"

#include <simdjson.h>

#include <unordered_map>

#include "engine/core/day.h"
#include "engine/core/json_writer.h"
#include "engine/core/types.h"
#include "engine/sync/protocol_constants.h"
#include "engine/wire/whole_number.h"
#include "server/crypto.h"

namespace tesmel::server {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Bounds of a stored row: wide enough for every client's values (SM-2 clients included),
// narrow enough that a broken client cannot store nonsense.
constexpr double MAX_STABILITY = 36500;
constexpr double MAX_EASE = 10;
constexpr std::int64_t MAX_INTERVAL = 100'000;
constexpr std::int64_t MAX_COUNT = 1'000'000;
// In seconds: 86400 is one day, added to `now` as the highest accepted `u`.
constexpr std::int64_t FUTURE_ALLOWANCE = 86'400;

// An integer member: a JSON integer, or a number with no fractional part.
std::optional<std::int64_t> integerOf(element value) { return wire::wholeNumber(value, 9.0e15); }

// Any of the three JSON number kinds becomes a double; a string, bool, array, object or null gives
// nullopt, which callers treat as invalid.
std::optional<double> numberOf(element value) {
  switch (value.type()) {
    case element_type::INT64: return static_cast<double>(std::int64_t(value.get_int64()));
    case element_type::UINT64: return static_cast<double>(std::uint64_t(value.get_uint64()));
    case element_type::DOUBLE: return double(value.get_double());
    default: return std::nullopt;
  }
}

// Bytes 0x80 and above pass, so multi-byte UTF-8 word ids are accepted byte by byte; only C0
// control bytes and DEL are refused.
bool isUsableWordId(std::string_view id) {
  if (id.empty() || id.size() > sync::MAX_WORD_ID_BYTES) return false;
  for (unsigned char c : id) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// An optional number member: absent and null both give "absent".
bool readOptionalNumber(simdjson::dom::object row, std::string_view name, double low, double high,
                        std::optional<double>& out) {
  element value;
  // A missing member and an explicit null both succeed and leave `out` unset; only a present value
  // that is not a number, or that lies outside [low, high], fails.
  if (row[name].get(value) != simdjson::SUCCESS || value.is_null()) return true;
  auto number = numberOf(value);
  if (!number || !(*number >= low && *number <= high)) return false;
  out = *number;
  return true;
}

bool readInteger(simdjson::dom::object row, std::string_view name, std::int64_t low,
                 std::int64_t high, std::int64_t& out) {
  element value;
  // Unlike readOptionalNumber, a missing member fails the row.
  if (row[name].get(value) != simdjson::SUCCESS) return false;
  auto number = integerOf(value);
  if (!number || *number < low || *number > high) return false;
  out = *number;
  return true;
}

// Any failure discards the whole row. `w`, `e`, `i`, `r`, `l`, `u`, `nr` and `rc` are required,
// while `s`, `d` and `lr` may be absent or null.
std::optional<SyncRow> parseRow(element item, std::int64_t now) {
  simdjson::dom::object row;
  if (item.get(row) != simdjson::SUCCESS) return std::nullopt;
  SyncRow out;

  std::string_view w;
  if (row["w"].get(w) != simdjson::SUCCESS || !isUsableWordId(w)) return std::nullopt;
  out.w = std::string(w);

  if (!readOptionalNumber(row, "s", 0, MAX_STABILITY, out.s)) return std::nullopt;
  if (!readOptionalNumber(row, "d", 0, 10, out.d)) return std::nullopt;
  // So `d` is either 0 or in 1..10: 0 and 1 pass, 0.5 drops the row.
  if (out.d && *out.d > 0 && *out.d < 1) return std::nullopt;  // 0 = not graded, else 1..10

  element ease;
  if (row["e"].get(ease) != simdjson::SUCCESS) return std::nullopt;
  auto e = numberOf(ease);
  if (!e || !(*e >= 0 && *e <= MAX_EASE)) return std::nullopt;
  out.e = *e;

  if (!readInteger(row, "i", 0, MAX_INTERVAL, out.i)) return std::nullopt;
  if (!readInteger(row, "r", 0, MAX_COUNT, out.r)) return std::nullopt;
  if (!readInteger(row, "l", 0, MAX_COUNT, out.l)) return std::nullopt;
  // With now = 1000, a `u` of 87400 passes and 87401 drops the row.
  if (!readInteger(row, "u", 0, now + FUTURE_ALLOWANCE, out.u)) return std::nullopt;

  element lastReview;
  if (row["lr"].get(lastReview) == simdjson::SUCCESS && !lastReview.is_null()) {
    std::string_view day;
    if (lastReview.get(day) != simdjson::SUCCESS || !core::isDayKey(day)) return std::nullopt;
    out.lr = std::string(day);
  }

  std::string_view next;
  if (row["nr"].get(next) != simdjson::SUCCESS || !core::isDayKey(next)) return std::nullopt;
  out.nr = std::string(next);

  simdjson::dom::array recent;
  // `rc` must be an array of at most RECENT_LIMIT grades, each an integer from 1 to 4.
  if (row["rc"].get(recent) != simdjson::SUCCESS || recent.size() > core::RECENT_LIMIT) {
    return std::nullopt;
  }
  for (element grade : recent) {
    auto value = integerOf(grade);
    if (!value || *value < 1 || *value > 4) return std::nullopt;
    out.rc.push_back(static_cast<int>(*value));
  }
  return out;
}

// Within one request a word keeps the row that wins by last writer wins in upload order:
// a later row replaces an earlier one only with a greater `u`.
std::vector<SyncRow> winnersPerWord(std::vector<SyncRow> rows) {
  // `at` maps each word to its slot in `out`, so words keep the order they were first seen in.
  // Rows apple u5, pear u3, apple u4 give [apple u5, pear u3]; a later apple u6 would replace slot
  // 0, and an equal `u` keeps the earlier row.
  std::unordered_map<std::string, std::size_t> at;
  std::vector<SyncRow> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    auto [it, fresh] = at.try_emplace(row.w, out.size());
    if (fresh) {
      out.push_back(std::move(row));
    } else if (row.u > out[it->second].u) {
      out[it->second] = std::move(row);
    }
  }
  return out;
}

// The returned object points into the parser's memory, so the caller owns the parser and must keep
// it alive while the object is read.
std::optional<simdjson::dom::object> parseObject(simdjson::dom::parser& parser, std::string_view body) {
  simdjson::dom::element root;
  if (parser.parse(body.data(), body.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
  simdjson::dom::object object;
  if (root.get(object) != simdjson::SUCCESS) return std::nullopt;
  return object;
}

std::optional<std::string> readHash(simdjson::dom::object object) {
  std::string_view k;
  if (object["k"].get(k) != simdjson::SUCCESS || !isServerHash(k)) return std::nullopt;
  return std::string(k);
}

constexpr std::string_view BAD_K = "k must be 64 lower-case hexadecimal digits";

}  // namespace

std::variant<SyncRequest, RequestFault> parseSyncRequest(std::string_view body, std::int64_t now) {
  simdjson::dom::parser parser;
  auto object = parseObject(parser, body);
  if (!object) return RequestFault{400, "body is not a JSON object"};
  SyncRequest request;
  auto hash = readHash(*object);
  if (!hash) return RequestFault{400, std::string(BAD_K)};
  request.hash = std::move(*hash);

  element since;
  // An absent or null `since` leaves the cursor at 0; a fractional or negative value refuses the
  // request.
  if (object->at_key("since").get(since) == simdjson::SUCCESS && !since.is_null()) {
    auto value = integerOf(since);
    if (!value || *value < 0) return RequestFault{400, "since must be a non-negative integer"};
    request.cursor.since = *value;
  }
  element sinceWord;
  // `sinceWord` only has to be a string; it is not checked as a word id.
  if (object->at_key("sinceWord").get(sinceWord) == simdjson::SUCCESS && !sinceWord.is_null()) {
    std::string_view word;
    if (sinceWord.get(word) != simdjson::SUCCESS) return RequestFault{400, "sinceWord must be a string"};
    request.cursor.sinceWord = std::string(word);
  }

  element changes;
  // Without `changes` the request only reads a page.
  if (object->at_key("changes").get(changes) == simdjson::SUCCESS && !changes.is_null()) {
    simdjson::dom::array rows;
    if (changes.get(rows) != simdjson::SUCCESS) return RequestFault{400, "changes must be an array"};
    // The count is checked before any row is parsed, so an oversized batch is refused with 413
    // without per-row work.
    if (rows.size() > sync::MAX_CHANGES_PER_REQUEST) {
      return RequestFault{413, "changes holds " + std::to_string(rows.size()) + " rows; at most " +
                                   std::to_string(sync::MAX_CHANGES_PER_REQUEST) +
                                   " are accepted per request"};
    }
    std::vector<SyncRow> valid;
    valid.reserve(rows.size());
    for (element item : rows) {
      if (auto row = parseRow(item, now)) {
        valid.push_back(std::move(*row));
      } else {
        ++request.dropped;
      }
    }
    // Duplicates are settled after validation, so an invalid later row for a word never displaces
    // a valid earlier one.
    request.changes = winnersPerWord(std::move(valid));
  }
  return request;
}

std::variant<std::string, RequestFault> parseDeleteRequest(std::string_view body) {
  simdjson::dom::parser parser;
  auto object = parseObject(parser, body);
  if (!object) return RequestFault{400, "body is not a JSON object"};
  auto hash = readHash(*object);
  if (!hash) return RequestFault{400, std::string(BAD_K)};
  return std::move(*hash);
}

std::string writeSyncReply(const SyncReply& reply) {
  JsonWriter json;
  json.beginObject();
  json.key("now").value(reply.now);
  json.key("changes").beginArray();
  for (const auto& row : reply.changes) sync::writeRow(json, row);
  json.endArray();
  json.key("dropped").value(reply.dropped);
  json.key("more").value(reply.more);
  json.key("cursor");
  if (reply.cursor) {
    json.beginObject().key("since").value(reply.cursor->since).key("sinceWord").value(reply.cursor->sinceWord).endObject();
  } else {
    // With no cursor the key is still written, as null.
    json.null();
  }
  json.endObject();
  return json.take();
}

std::string detailBody(std::string_view detail) {
  JsonWriter json;
  json.beginObject().key("detail").value(detail).endObject();
  return json.take();
}

}  // namespace tesmel::server
