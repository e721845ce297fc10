/*
 * Sends one JSON POST per call to the sync service and turns the answer into either a parsed reply
 * or a classified SyncError carrying a message for the learner. post writes the request body,
 * sends it through the shared HttpClient and sorts the outcome by transport failure and then by
 * status code. deleteServerData derives the delete URL from the sync endpoint and reduces every
 * outcome to a bool. Neither sends anything while no endpoint is set.
 */
#include "engine/sync/client.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>

#include "engine/core/json_writer.h"
#include "engine/sync/protocol_constants.h"

namespace tesmel::sync {
namespace {

constexpr std::string_view TRANSPORT_MESSAGE = "通信に失敗しました";
constexpr std::int64_t DEFAULT_RETRY_AFTER = 600;

platform::HttpRequest postTo(std::string url, std::string body) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/json"}, {"User-Agent", std::string(USER_AGENT)}};
  request.body = std::move(body);
  request.connectTimeout = CONNECT_TIMEOUT;
  return request;
}

std::string detailOf(const std::string& body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  std::string_view detail;
  // A body that does not parse, a root that is not an object, or a detail that is missing or not a
  // string all give an empty detail, so the message still reads.
  if (parser.parse(body).get(root) || root["detail"].get_string().get(detail)) return "";
  return std::string(detail);
}

// Seconds from a Retry-After header; missing, unreadable or 0 mean the default wait.
std::int64_t retryAfterOf(const platform::HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    // Matched exactly against the lower-case name; when one retry-after value does not read, a
    // later header of the same name is still tried.
    if (name != "retry-after") continue;
    std::int64_t seconds = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The whole value must be digits, so "120s" or an HTTP date is rejected, as is 0, and both
    // leave the 600-second default.
    if (ec == std::errc() && end == value.data() + value.size() && seconds > 0) return seconds;
  }
  return DEFAULT_RETRY_AFTER;
}

}  // namespace

std::string deleteUrl(std::string_view endpoint) {
  if (!endpoint.ends_with(SYNC_PATH)) return std::string(endpoint);
  return std::string(endpoint.substr(0, endpoint.size() - SYNC_PATH.size())) + std::string(DELETE_PATH);
}

SyncPostResult SyncClient::post(const SyncRequestBody& body) const {
  if (!isConfigured()) return SyncError{SyncErrorKind::notConfigured, "同期サーバが設定されていません"};
  auto response = http_.send(postTo(endpoint_, writeRequest(body)));
  // The learner sees the general message, and the transport's own words go to detail for logs.
  if (!response) return SyncError{SyncErrorKind::transport, std::string(TRANSPORT_MESSAGE), 0, response.error()};
  const int status = response->status;
  if (status == 200) {
    auto reply = parseResponse(response->body);
    if (!reply) return SyncError{SyncErrorKind::badReply, std::string(TRANSPORT_MESSAGE), 0, reply.error()};
    return std::move(reply).value();
  }
  // 413 (payload too large) is treated like 400, as data the service refused.
  if (status == 400 || status == 413) {
    return SyncError{SyncErrorKind::badRequest, "送信データが不正です: " + detailOf(response->body)};
  }
  if (status == 429) {
    const std::int64_t seconds = retryAfterOf(response->headers);
    // Whole minutes, rounded down but never below 1: 90 seconds shows 1 and the 600 default shows
    // 10.
    const std::int64_t minutes = std::max<std::int64_t>(1, seconds / 60);
    return SyncError{SyncErrorKind::rateLimited,
                     "混み合っています（約" + std::to_string(minutes) + "分後に再試行してください）", seconds};
  }
  // Every other status, including other 2xx codes and redirects, is reported as a server error
  // with its code.
  return SyncError{SyncErrorKind::server, "サーバエラー（" + std::to_string(status) + "）"};
}

bool SyncClient::deleteServerData(std::string_view hash) const {
  if (!isConfigured()) return false;
  auto response = http_.send(postTo(deleteUrl(endpoint_), JsonWriter().beginObject().key("k").value(hash).endObject().take()));
  // Any 2xx counts as confirmed, and a transport failure is false like a refusal.
  return response && response->status >= 200 && response->status <= 299;
}

}  // namespace tesmel::sync
