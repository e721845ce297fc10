// The account service: one-time codes by mail, sessions with bearer tokens, and a locker
// that keeps each account's sync key sealed. Independent of HTTP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "server/mailer.h"
#include "server/reply.h"
#include "server/storage.h"

namespace tesmel::server {

inline constexpr std::int64_t CODE_LIFETIME_SECONDS = 600;
inline constexpr int CODE_ATTEMPTS = 5;
inline constexpr std::int64_t IDLE_ACCOUNT_SECONDS = 400LL * 86'400;
// A session unused this long has expired: its token is answered like an unknown one.
inline constexpr std::int64_t SESSION_IDLE_SECONDS = 180LL * 86'400;

// Keys derived from the server secret, one per use, so that no value serves two purposes.
struct ServerKeys {
  std::string email;   // keyed hash of addresses: the stored form of an address
  std::string code;    // keyed hash of codes
  std::string locker;  // seals deposited sync keys
  std::string address; // keyed hash of client addresses for the rate limits
};
ServerKeys deriveKeys(std::string_view serverSecret);

class AccountService {
 public:
  // `mailer` may be null: codes cannot be sent and challenges answer 503.
  AccountService(Storage& storage, Mailer* mailer, ServerKeys keys, int codesPerHour)
      : storage_(storage), mailer_(mailer), keys_(std::move(keys)), codesPerHour_(codesPerHour) {}

  Reply requestCode(std::string_view body, std::int64_t now);
  Reply verify(std::string_view body, std::int64_t now);
  // `authorization` is the raw Authorization header value.
  Reply account(std::string_view authorization, std::int64_t now);
  Reply locker(std::string_view authorization, std::int64_t now);
  Reply putLocker(std::string_view app, std::string_view authorization, std::string_view body,
                  std::int64_t now);
  Reply logout(std::string_view authorization);
  Reply deleteAccount(std::string_view authorization, std::string_view scope, std::int64_t now);
  // The serverHash of every sync key deposited in a locker: keys that never expire.
  Result<std::vector<std::string>> depositedKeyHashes();

 private:
  // The signed-in account, or the reply to send instead.
  std::variant<Account, Reply> authenticate(std::string_view authorization, std::int64_t now);
  std::string lockerContext(const Account& account) const;

  Storage& storage_;
  Mailer* mailer_;
  ServerKeys keys_;
  int codesPerHour_;
};

// The lower-cased address when it has the shape of one and is safe in a mail header.
std::optional<std::string> normalizeEmail(std::string_view address);

}  // namespace tesmel::server
