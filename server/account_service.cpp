/*
 * Serves the account endpoints: a login code is requested by mail, then exchanged for a session
 * token, and that token authorizes reading the account, reading or depositing its sync secret,
 * logging out and deleting the account. E-mail addresses, challenge ids, codes and tokens reach
 * storage only as hashes or keyed HMACs. The sync secret is sealed under the locker key with a
 * context built from the account's e-mail hash. Every handler returns a Reply: a caller's mistake
 * gets a 4xx, while a storage or crypto failure is logged and answered as 500 "server_error".
 */
#include "server/account_service.h"

#include <simdjson.h>

#include "engine/core/json_writer.h"
#include "server/crypto.h"
#include "server/server_log.h"

namespace tesmel::server {
namespace {

// Counted in bytes, not characters.
constexpr std::size_t MAX_LABEL_BYTES = 200;
constexpr std::string_view BEARER = "Bearer ";
constexpr std::string_view MAIL_SUBJECT = "Tesmel のログインコード";

// The detail goes only to the log; the client sees the generic code.
Reply internalError(std::string_view operation, const std::string& error) {
  logLine(std::string(operation) + " failed: " + error);
  return errorReply(500, "server_error");
}

// The returned object points into `parser`'s document, so the caller must keep its parser alive
// while the object is in use.
std::optional<simdjson::dom::object> parseObject(simdjson::dom::parser& parser, std::string_view body) {
  simdjson::dom::object object;
  if (parser.parse(body.data(), body.size()).get(object) != simdjson::SUCCESS) return std::nullopt;
  return object;
}

// A missing member and a non-string member both give nullopt.
std::optional<std::string> stringMember(simdjson::dom::object object, std::string_view name) {
  std::string_view value;
  if (object[name].get(value) != simdjson::SUCCESS) return std::nullopt;
  return std::string(value);
}

std::string mailText(const std::string& code) {
  return "Tesmel のログインコードです。10 分間有効です。\n\n" + code +
         "\n\nこのメールに心当たりがない場合は、何もせずに削除してください。\n";
}

}  // namespace

// One secret yields four distinct keys through different HMAC labels; changing the secret changes
// every stored hash and makes the sealed lockers impossible to open.
ServerKeys deriveKeys(std::string_view serverSecret) {
  return ServerKeys{hmacSha256(serverSecret, "tesmel-server email"),
                    hmacSha256(serverSecret, "tesmel-server code"),
                    hmacSha256(serverSecret, "tesmel-server locker"),
                    hmacSha256(serverSecret, "tesmel-server address")};
}

std::optional<std::string> normalizeEmail(std::string_view address) {
  if (address.size() < 3 || address.size() > 254) return std::nullopt;
  auto at = address.find('@');
  if (at == std::string_view::npos || at == 0 || at > 64 || address.find('@', at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view domain = address.substr(at + 1);
  if (domain.size() < 3 || domain.find('.') == std::string_view::npos || domain.front() == '.' ||
      domain.back() == '.') {
    return std::nullopt;
  }
  std::string out;
  out.reserve(address.size());
  for (char c : address) {
    auto byte = static_cast<unsigned char>(c);
    // No blanks, controls or characters that end an address or a header.
    if (byte <= 0x20 || byte == 0x7f || std::string_view("<>()[]\\,;:\"").find(c) != std::string_view::npos) {
      return std::nullopt;
    }
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

Reply AccountService::requestCode(std::string_view body, std::int64_t now) {
  simdjson::dom::parser parser;
  auto object = parseObject(parser, body);
  if (!object) return errorReply(400, "invalid_request");
  auto purpose = stringMember(*object, "purpose");
  if (!purpose || *purpose != "login") return errorReply(400, "invalid_purpose");
  auto email = stringMember(*object, "email");
  auto address = email ? normalizeEmail(*email) : std::nullopt;
  if (!address) return errorReply(400, "invalid_email");
  // Checked after validation, so a malformed request gets a 400 even when no mailer is configured.
  if (!mailer_) return errorReply(503, "mail_unavailable");

  std::string emailHash = hmacSha256Hex(keys_.email, *address);
  auto id = randomHex(16);
  auto code = randomCode();
  if (!id || !code) return internalError("challenge", "the secure random source failed");
  // The id is stored as its SHA-256, and the code as an HMAC of "id:code", so a code matches only
  // the challenge it was issued with.
  Challenge challenge{sha256Hex(*id), emailHash, hmacSha256Hex(keys_.code, *id + ":" + *code), now,
                      now + CODE_LIFETIME_SECONDS};
  // The rate limit covers the last hour. A refusal carries a moment t, and the wait is t + 3600 −
  // now seconds, at least 1; for example, t = now − 3000 gives 600.
  auto refused = storage_.addChallenge(challenge, now - 3600, codesPerHour_);
  if (!refused) return internalError("challenge", refused.error());
  if (*refused) {
    auto wait = **refused + 3600 - now;
    return errorReply(429, "rate_limited", static_cast<int>(wait < 1 ? 1 : wait));
  }
  auto sent = mailer_->send(*address, std::string(MAIL_SUBJECT), mailText(*code));
  if (!sent) {
    logLine("challenge mail failed: " + sent.error());
    return errorReply(503, "mail_unavailable");
  }
  JsonWriter json;
  // The id goes back in clear and the code only by mail.
  json.beginObject().key("challenge").value(*id).key("expires_at").value(challenge.expiresAt).endObject();
  return Reply{200, json.take(), 0};
}

Reply AccountService::verify(std::string_view body, std::int64_t now) {
  simdjson::dom::parser parser;
  auto object = parseObject(parser, body);
  if (!object) return errorReply(400, "invalid_request");
  auto challenge = stringMember(*object, "challenge");
  auto code = stringMember(*object, "code");
  if (!challenge || !code) return errorReply(400, "invalid_code");
  std::string label = stringMember(*object, "label").value_or("");
  if (label.size() > MAX_LABEL_BYTES) return errorReply(400, "invalid_label");
  // Only the shape is checked here: a 6-digit code, and a challenge of 32 characters, the length
  // of randomHex(16) as issued by requestCode.
  bool sixDigits = code->size() == 6 && code->find_first_not_of("0123456789") == std::string::npos;
  if (!sixDigits || challenge->size() != 32) return errorReply(400, "invalid_code");

  // Recomputes the same two hashes that requestCode stored.
  auto check = storage_.presentCode(sha256Hex(*challenge), hmacSha256Hex(keys_.code, *challenge + ":" + *code),
                                    now, CODE_ATTEMPTS);
  if (!check) return internalError("verify", check.error());
  // The client gets the same reply whatever reason storage had for refusing the code.
  if (!check->accepted) return errorReply(400, "invalid_code");

  // The client keeps the clear 64-character token and storage gets its SHA-256; authenticate
  // relies on that length.
  auto token = randomHex(32);
  if (!token) return internalError("verify", token.error());
  auto created = storage_.openSession(check->emailHash, sha256Hex(*token), label, now);
  if (!created) return internalError("verify", created.error());
  JsonWriter json;
  json.beginObject().key("token").value(*token).key("new_account").value(*created).endObject();
  return Reply{200, json.take(), 0};
}

std::variant<Account, Reply> AccountService::authenticate(std::string_view authorization, std::int64_t now) {
  // The prefix must be exactly "Bearer ", case included.
  if (authorization.substr(0, BEARER.size()) != BEARER) return errorReply(401, "unauthorized");
  std::string_view token = authorization.substr(BEARER.size());
  if (token.size() != 64) return errorReply(401, "unauthorized");
  // Sessions idle since before now − SESSION_IDLE_SECONDS are passed as the cutoff.
  auto account = storage_.accountForToken(sha256Hex(token), now, now - SESSION_IDLE_SECONDS);
  if (!account) return internalError("authenticate", account.error());
  if (!*account) return errorReply(401, "unauthorized");
  return **account;
}

std::string AccountService::lockerContext(const Account& account) const {
  return account.emailHash + "/tesmel";
}

Reply AccountService::account(std::string_view authorization, std::int64_t now) {
  auto found = authenticate(authorization, now);
  if (auto* reply = std::get_if<Reply>(&found)) return *reply;
  const auto& account = std::get<Account>(found);
  JsonWriter json;
  json.beginObject();
  json.key("created_at").value(account.createdAt);
  json.key("last_seen").value(account.lastSeen);
  json.key("apps").beginArray();
  // "tesmel" appears in apps only once a secret has been deposited.
  if (account.tesmelSecret) json.value("tesmel");
  json.endArray();
  json.endObject();
  return Reply{200, json.take(), 0};
}

Reply AccountService::locker(std::string_view authorization, std::int64_t now) {
  auto found = authenticate(authorization, now);
  if (auto* reply = std::get_if<Reply>(&found)) return *reply;
  const auto& account = std::get<Account>(found);
  JsonWriter json;
  json.beginObject().key("locker").beginObject();
  if (account.tesmelSecret) {
    // The unsealed key goes back in clear to the account's own authenticated client.
    auto key = open(keys_.locker, *account.tesmelSecret, lockerContext(account));
    if (!key) return internalError("locker", key.error());
    json.key("tesmel").value(*key);
  }
  json.endObject().endObject();
  return Reply{200, json.take(), 0};
}

Reply AccountService::putLocker(std::string_view app, std::string_view authorization, std::string_view body,
                                std::int64_t now) {
  // The app is checked before authentication, so an unknown app gets 404 even without a token.
  if (app != "tesmel") return errorReply(404, "unknown_app");
  auto found = authenticate(authorization, now);
  if (auto* reply = std::get_if<Reply>(&found)) return *reply;
  const auto& account = std::get<Account>(found);

  simdjson::dom::parser parser;
  auto object = parseObject(parser, body);
  if (!object) return errorReply(400, "invalid_request");
  auto secret = stringMember(*object, "secret");
  if (!secret || !isNormalizedSyncKey(*secret)) return errorReply(400, "invalid_secret");
  bool replace = false;
  // A missing "replace" leaves it false; only a value of the wrong type is rejected.
  if (object->at_key("replace").get(replace) == simdjson::INCORRECT_TYPE) return errorReply(400, "invalid_request");

  if (account.tesmelSecret) {
    auto current = open(keys_.locker, *account.tesmelSecret, lockerContext(account));
    if (!current) return internalError("locker", current.error());
    // Depositing the same secret again succeeds without a write.
    if (*current == *secret) return okReply();
    if (!replace) return errorReply(409, "locker_conflict");
  }
  auto sealed = seal(keys_.locker, *secret, lockerContext(account));
  if (!sealed) return internalError("locker", sealed.error());
  // Conditional on the value read above, so two devices depositing at once cannot both win.
  auto replaced = storage_.replaceTesmelSecret(account.id, account.tesmelSecret, *sealed);
  if (!replaced) return internalError("locker", replaced.error());
  // False means the stored value changed after it was read above.
  if (!*replaced) return errorReply(409, "locker_conflict");
  return okReply();
}

Reply AccountService::logout(std::string_view authorization) {
  if (authorization.substr(0, BEARER.size()) != BEARER) return errorReply(401, "unauthorized");
  // No live session is required; storage is simply asked to end the session whose hash matches.
  auto status = storage_.endSession(sha256Hex(authorization.substr(BEARER.size())));
  if (!status) return internalError("logout", status.error());
  return okReply();
}

Reply AccountService::deleteAccount(std::string_view authorization, std::string_view scope, std::int64_t now) {
  if (scope != "all" && scope != "account") return errorReply(400, "invalid_scope");
  auto found = authenticate(authorization, now);
  if (auto* reply = std::get_if<Reply>(&found)) return *reply;
  const auto& account = std::get<Account>(found);
  // With "all", the sync rows filed under the deposited key's server hash go too; "account" leaves
  // them.
  if (scope == "all" && account.tesmelSecret) {
    // Rows go first: if removing the account then fails, a retry still finds the key.
    auto key = open(keys_.locker, *account.tesmelSecret, lockerContext(account));
    if (!key) return internalError("delete account", key.error());
    auto removed = storage_.deleteRows(serverHash(*key));
    if (!removed) return internalError("delete account", removed.error());
  }
  auto status = storage_.deleteAccount(account.id);
  if (!status) return internalError("delete account", status.error());
  return okReply();
}

// If any one locker cannot be opened, the whole list fails rather than coming back partial.
Result<std::vector<std::string>> AccountService::depositedKeyHashes() {
  auto lockers = storage_.lockers();
  if (!lockers) return Error{lockers.error()};
  std::vector<std::string> hashes;
  for (const auto& account : *lockers) {
    auto key = open(keys_.locker, *account.tesmelSecret, lockerContext(account));
    if (!key) return Error{"a locker cannot be opened: " + key.error()};
    hashes.push_back(serverHash(*key));
  }
  return hashes;
}

}  // namespace tesmel::server
