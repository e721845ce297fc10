/*
 * The account service's requests, one per call: each public method builds its JSON body and passes
 * it to exchange, which sends a single HTTP request with a JSON content type, the user agent and,
 * when a token is given, a bearer header, then parses whatever body comes back. A reply in the 2xx
 * range is returned as a Body; any other status becomes an AccountError through errorFor, which
 * can read the parsed body. Successful calls either drop the body (noReply) or read one string
 * field from it, and a 2xx reply that lacks the expected field is reported as a transport failure,
 * like no answer at all.
 */
#include "engine/account/client.h"

#include <simdjson.h>

#include <memory>

#include "engine/core/json_writer.h"

namespace tesmel::account {
namespace {

// The reply of one request: its body read as JSON (an unreadable body counts as an empty
// object), or the error that classifies it.
struct Body {
  // root points into the parser's buffers, so the parser must stay alive for as long as root or
  // any string_view read from it is used.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  bool parsed = false;
  std::string text;

  // simdjson's get returns an error code that is zero on success, hence the negation; a body that
  // did not parse, is not an object, lacks the field or holds a non-string there all give nullopt.
  // The returned view lives only as long as this Body.
  std::optional<std::string_view> string(const char* name) const {
    std::string_view value;
    if (parsed && root.is_object() && !root[name].get_string().get(value)) return value;
    return std::nullopt;
  }
};

// An "invalid_code" error field wins over the status: a 400 carrying it becomes invalidCode, a 400
// without it badRequest. Statuses outside the four listed, such as 500, fall to server with the
// number in the message.
AccountError errorFor(int status, const Body& body) {
  if (body.string("error") == std::optional<std::string_view>("invalid_code")) {
    return {AccountErrorKind::invalidCode, "コードが違うか、期限が切れています"};
  }
  switch (status) {
    case 429: return {AccountErrorKind::rateLimited, "試行が多すぎます。1分ほど待ってからやり直してください"};
    case 401: return {AccountErrorKind::unauthorized, "ログインが切れています。もう一度ログインしてください"};
    case 409: return {AccountErrorKind::conflict, "アカウントに別の同期キーが入っています"};
    case 400: return {AccountErrorKind::badRequest, "メールアドレスの形を確認してください"};
    default: return {AccountErrorKind::server, "サーバエラー（" + std::to_string(status) + "）"};
  }
}

// The body is parsed even for error statuses so that errorFor can look at its "error" field; an
// unparsable body leaves parsed false and is not itself an error. An empty token adds no
// Authorization header.
AccountResult<std::unique_ptr<Body>> exchange(const platform::HttpClient& http, std::string method, std::string url,
                                              std::string_view token, std::string body) {
  platform::HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/json"}, {"User-Agent", std::string(USER_AGENT)}};
  if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + std::string(token));
  request.body = std::move(body);
  request.connectTimeout = CONNECT_TIMEOUT;
  auto response = http.send(request);
  if (!response) return AccountError{AccountErrorKind::transport, "通信に失敗しました"};
  auto reply = std::make_unique<Body>();
  reply->text = std::move(response->body);
  reply->parsed = !reply->parser.parse(reply->text).get(reply->root);
  if (response->status >= 200 && response->status <= 299) return reply;
  return errorFor(response->status, *reply);
}

// Precondition: result holds an AccountError; otherwise std::get throws std::bad_variant_access.
// The error is moved out, so result must not be read afterwards.
template <class T>
AccountResult<T> failure(AccountResult<std::unique_ptr<Body>>& result) {
  return std::get<AccountError>(std::move(result));
}

// Used where only success matters: the reply body is discarded and None is returned.
AccountResult<None> noReply(AccountResult<std::unique_ptr<Body>> result) {
  if (std::holds_alternative<AccountError>(result)) return failure<None>(result);
  return None{};
}

}  // namespace

AccountResult<std::string> AccountClient::requestCode(std::string_view email) const {
  auto result = exchange(http_, "POST", base_ + "/v1/challenges", "",
                         JsonWriter().beginObject().key("email").value(email).key("purpose").value("login").endObject().take());
  if (std::holds_alternative<AccountError>(result)) return failure<std::string>(result);
  auto challenge = std::get<0>(result)->string("challenge");
  // A 2xx reply without a string "challenge" field is treated like a failed connection.
  if (!challenge) return AccountError{AccountErrorKind::transport, "通信に失敗しました"};
  return std::string(*challenge);
}

AccountResult<std::string> AccountClient::verify(std::string_view challenge, std::string_view code,
                                                 std::string_view label) const {
  auto result = exchange(http_, "POST", base_ + "/v1/sessions", "",
                         JsonWriter().beginObject().key("challenge").value(challenge).key("code").value(code)
                             .key("label").value(label).endObject().take());
  if (std::holds_alternative<AccountError>(result)) return failure<std::string>(result);
  auto token = std::get<0>(result)->string("token");
  if (!token) return AccountError{AccountErrorKind::transport, "通信に失敗しました"};
  return std::string(*token);
}

AccountResult<None> AccountClient::account(std::string_view token) const {
  return noReply(exchange(http_, "GET", base_ + "/v1/account", token, ""));
}

// A locker that is missing, not an object, or holds no string under "tesmel" gives an empty
// optional, not an error.
AccountResult<std::optional<std::string>> AccountClient::tesmelKey(std::string_view token) const {
  auto result = exchange(http_, "GET", base_ + "/v1/locker", token, "");
  if (std::holds_alternative<AccountError>(result)) return failure<std::optional<std::string>>(result);
  const Body& body = *std::get<0>(result);
  std::string_view key;
  if (body.parsed && body.root.is_object() && !body.root["locker"]["tesmel"].get_string().get(key)) {
    return std::optional<std::string>(key);
  }
  return std::optional<std::string>();
}

// The JSON body sends the key as "secret" along with the replace flag.
AccountResult<None> AccountClient::putTesmelKey(std::string_view token, std::string_view key, bool replace) const {
  return noReply(exchange(http_, "PUT", base_ + "/v1/locker/tesmel", token,
                          JsonWriter().beginObject().key("secret").value(key).key("replace").value(replace).endObject().take()));
}

AccountResult<None> AccountClient::logout(std::string_view token) const {
  return noReply(exchange(http_, "DELETE", base_ + "/v1/sessions/current", token, ""));
}

AccountResult<None> AccountClient::deleteAccount(std::string_view token, DeleteScope scope) const {
  // Any scope other than all sends scope=account.
  const char* query = scope == DeleteScope::all ? "?scope=all" : "?scope=account";
  return noReply(exchange(http_, "DELETE", base_ + "/v1/account" + query, token, ""));
}

}  // namespace tesmel::account
