// The desktop's credential store (the Secret Service, through libsecret): one UTF-8 string
// per (service, account) pair. A missing entry is a value of its own (nullopt), never an
// error; a store that cannot be reached, is locked or has no default keyring is an error,
// so that "nothing stored" and "could not look" never look alike.
//
// Every call is blocking and talks to the store afresh (nothing is cached, so a change
// made by another process shows at the next call). Safe to call from a worker thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace tesmel::platform {

class CredentialStore {
 public:
  explicit CredentialStore(std::string service) : service_(std::move(service)) {}

  // The stored value, or nullopt when there is no entry.
  Result<std::optional<std::string>> get(std::string_view account) const;
  // Creates the entry or replaces its value whole.
  Status set(std::string_view account, std::string_view value) const;
  // Deletes the entry; succeeds also when there was none.
  Status remove(std::string_view account) const;

  const std::string& service() const { return service_; }

 private:
  std::string service_;
};

}  // namespace tesmel::platform
