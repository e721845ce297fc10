// AccountClient: the account service's requests, one per call, classified. Retries
// nothing and keeps no state. Blocking: call it from a worker thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/platform/http_client.h"

namespace tesmel::account {

// No version number, unlike the sync requests; "Linux" where another desktop names its own.
inline constexpr std::string_view USER_AGENT = "Tesmel (account; Linux)";
inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{30'000};
inline constexpr std::string_view DEVICE_LABEL = "PC の Tesmel";

enum class AccountErrorKind { transport, invalidCode, rateLimited, unauthorized, conflict, badRequest, server };

struct AccountError {
  AccountErrorKind kind;
  std::string message;  // Japanese, shown to the learner as it is
};

template <class T>
using AccountResult = std::variant<T, AccountError>;

struct None {};

// What deleteAccount removes: the account and this application's synced data, or only
// the account (sync goes on under the anonymous key).
enum class DeleteScope { all, account };

class AccountClient {
 public:
  // `base`: scheme and host of the service, without a trailing slash.
  AccountClient(std::string base, const platform::HttpClient& http) : base_(std::move(base)), http_(http) {}

  // Has the service mail a one-time code; the challenge that the code answers.
  AccountResult<std::string> requestCode(std::string_view email) const;
  // Signs in (creating the account on first use); the session token.
  AccountResult<std::string> verify(std::string_view challenge, std::string_view code, std::string_view label) const;
  // A sign of life; the reply is not used.
  AccountResult<None> account(std::string_view token) const;
  // The deposited sync key, or nullopt when the locker holds none.
  AccountResult<std::optional<std::string>> tesmelKey(std::string_view token) const;
  // Deposits `key`; with `replace` false the service answers conflict when it holds another.
  AccountResult<None> putTesmelKey(std::string_view token, std::string_view key, bool replace = false) const;
  AccountResult<None> logout(std::string_view token) const;
  AccountResult<None> deleteAccount(std::string_view token, DeleteScope scope) const;

 private:
  std::string base_;
  const platform::HttpClient& http_;
};

}  // namespace tesmel::account
