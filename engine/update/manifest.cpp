/*
 * Turns the update endpoint's HTTP reply into an offered update. readManifestReply checks the
 * status, parses the JSON and reads version, an optional pub_date and optional notes. It takes url
 * and signature from the first listed platform key found under platforms or, when platforms is
 * absent, from the top level. The offered version is compared with the running one only after all
 * of this, so a malformed manifest is an error even when it offers nothing newer.
 */
#include "engine/update/manifest.h"

#include <simdjson.h>

#include "engine/update/version.h"

namespace tesmel::update {
namespace {

// Parses exactly `count` ASCII digits starting at `at`; false when they run past the end or one is
// not a digit, so callers can test a position before knowing the string is long enough.
bool digitsAt(std::string_view s, std::size_t at, std::size_t count, int& value) {
  if (at + count > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

int daysIn(int year, int month) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not. Called only with months 1 to 12,
  // since the caller's month test comes first in its || chain.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : DAYS[month - 1];
}

// The updater's messages are shown to the learner inside the settings' status line.
Error failure(std::string message) { return Error::learner(ErrorKind::network, std::move(message)); }
Error invalid(const std::string& what) { return failure("更新情報が正しくありません（" + what + "）"); }

// A member that must be a string when present.
Result<std::optional<std::string>> optionalString(simdjson::dom::object object, const char* key) {
  simdjson::dom::element element;
  // A missing member yields an empty optional; a present member of another type, null included, is
  // an error.
  if (object[key].get(element) != simdjson::SUCCESS) return std::optional<std::string>{};
  std::string_view text;
  if (element.get(text) != simdjson::SUCCESS) return invalid(std::string(key) + " が文字列ではありません");
  return std::optional<std::string>(std::string(text));
}

// url and signature of one platform entry (or of the manifest's top level).
Status readTarget(simdjson::dom::object object, const std::string& where, Update& update) {
  auto url = optionalString(object, "url");
  auto signature = optionalString(object, "signature");
  if (!url) return url.failure();
  if (!signature) return signature.failure();
  // A type error in either member is reported before a missing one, and an empty string counts as
  // missing.
  if (!*url || url->value().empty()) return invalid(where + " に url がありません");
  if (!*signature || signature->value().empty()) return invalid(where + " に signature がありません");
  update.url = std::move(url->value());
  update.signature = std::move(signature->value());
  return success();
}

}  // namespace

bool isRfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // digitsAt bounds-checks the year, and the length of at least 20 then covers every fixed index
  // up to 18. Example: "1999-02-29T00:00:00Z" reads month 2 and day 29, and the next test rejects
  // it because 1999 has 28 days in February.
  if (!digitsAt(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digitsAt(s, 5, 2, month) ||
      s[7] != '-' || !digitsAt(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
      !digitsAt(s, 11, 2, hour) || s[13] != ':' || !digitsAt(s, 14, 2, minute) || s[16] != ':' ||
      !digitsAt(s, 17, 2, second)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return false;
  }
  std::size_t at = 19;
  // A fraction needs at least one digit: ":00.Z" fails, ":00.125Z" passes.
  if (at < s.size() && s[at] == '.') {
    std::size_t digits = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == digits) return false;
  }
  // Nothing may follow Z; otherwise exactly six characters must remain for an offset such as
  // +09:00, so a time with no zone at all fails.
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) return at + 1 == s.size();
  int offsetHour, offsetMinute;
  return at + 6 == s.size() && (s[at] == '+' || s[at] == '-') && digitsAt(s, at + 1, 2, offsetHour) &&
         s[at + 3] == ':' && digitsAt(s, at + 4, 2, offsetMinute) && offsetHour <= 23 && offsetMinute <= 59;
}

Result<std::optional<Update>> readManifestReply(int status, std::string_view body,
                                                std::string_view running,
                                                std::span<const std::string_view> platformKeys) {
  // 204 means nothing is offered, and the body is not read; any other 2xx reply must carry a
  // manifest.
  if (status == 204) return std::optional<Update>{};
  if (status < 200 || status > 299) {
    return failure("更新サーバーの応答が異常です（HTTP " + std::to_string(status) + "）");
  }
  simdjson::dom::parser parser;
  simdjson::padded_string padded(body);
  simdjson::dom::element root;
  if (parser.parse(padded).get(root) != simdjson::SUCCESS) return invalid("JSON ではありません");
  simdjson::dom::object manifest;
  if (root.get(manifest) != simdjson::SUCCESS) return invalid("オブジェクトではありません");

  Update update;
  auto version = optionalString(manifest, "version");
  if (!version) return version.failure();
  if (!*version) return invalid("version がありません");
  update.version = std::move(version->value());
  auto offered = parseVersion(update.version);
  // installArchive checks the version again before using it as a folder name.
  if (!offered) return invalid("version「" + update.version + "」が版番号ではありません");
  auto pubDate = optionalString(manifest, "pub_date");
  if (!pubDate) return pubDate.failure();
  if (*pubDate) {
    if (!isRfc3339(pubDate->value())) return invalid("pub_date「" + pubDate->value() + "」が RFC 3339 の日時ではありません");
    update.pubDate = std::move(pubDate->value());
  }
  auto notes = optionalString(manifest, "notes");
  if (!notes) return notes.failure();
  if (*notes) update.notes = std::move(notes->value());

  simdjson::dom::element platformsElement;
  if (manifest["platforms"].get(platformsElement) == simdjson::SUCCESS) {
    simdjson::dom::object platforms;
    if (platformsElement.get(platforms) != simdjson::SUCCESS) return invalid("platforms がオブジェクトではありません");
    // Keys are tried in order and the first one present wins; a present but malformed entry is an
    // error, not a reason to try the next key. If no key is present, url stays empty.
    for (std::string_view key : platformKeys) {
      simdjson::dom::element entry;
      if (platforms[key].get(entry) != simdjson::SUCCESS) continue;
      simdjson::dom::object target;
      if (entry.get(target) != simdjson::SUCCESS) return invalid("platforms." + std::string(key) + " がオブジェクトではありません");
      if (Status read = readTarget(target, "platforms." + std::string(key), update); !read) return read.failure();
      break;
    }
  } else if (Status read = readTarget(manifest, "manifest", update); !read) {
    return read.failure();
  }

  auto current = parseVersion(running);
  // A running build whose own version cannot be read is never offered anything.
  if (!current || compareVersions(*offered, *current) <= 0) return std::optional<Update>{};
  // Reached only for a newer version: a platforms object listing none of this build's keys is then
  // an error naming the first key, not a quiet "no update".
  if (update.url.empty()) {
    return failure("この PC 向け（" + std::string(platformKeys.front()) + "）の更新がありません");
  }
  return std::optional<Update>(std::move(update));
}

}  // namespace tesmel::update
