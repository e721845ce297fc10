// Where the device keeps its sync key and its account token: the desktop's credential
// store, service CREDENTIAL_SERVICE, one entry each. Nothing is cached, so a change made
// by another process (or the host's credential commands) is seen at the next call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/platform/credential_store.h"

namespace tesmel::sync {

// The application identifier followed by ".sync"; the host's credential commands use it too.
inline constexpr std::string_view CREDENTIAL_SERVICE = "com.quillmarsh.tesmel.sync";
inline constexpr std::string_view SYNC_KEY_ACCOUNT = "syncKey";
inline constexpr std::string_view ACCOUNT_TOKEN_ACCOUNT = "accountToken";

// One credential entry. Store failures are passed on unchanged; a missing entry is nullopt.
class KeyVault {
 public:
  KeyVault(const platform::CredentialStore& store, std::string_view account) : store_(store), account_(account) {}

  Result<std::optional<std::string>> get() const { return store_.get(account_); }
  // Stores `value`, replacing any earlier one.
  Status set(std::string_view value) const { return store_.set(account_, value); }
  // Removes the entry; an absent entry is no error.
  Status remove() const { return store_.remove(account_); }

 private:
  const platform::CredentialStore& store_;
  std::string account_;
};

}  // namespace tesmel::sync
