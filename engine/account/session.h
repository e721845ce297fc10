// The account sequences the screens run: sign in and link the keys, confirm or cancel a
// merge, sign out, delete the account, and the check at start-up. The learner counts as
// signed in exactly while a token is held. Blocking, like the clients and the engine it
// drives: run one sequence at a time on the engine's worker.
//
// Failures carry the Japanese text the screen shows: an AccountError's own message, and
// "通信に失敗しました" for a credential-store or sync-engine failure. A failed step stops
// the sequence; what earlier steps stored stays.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/account/client.h"
#include "engine/core/result.h"
#include "engine/sync/engine.h"
#include "engine/sync/key_vault.h"

namespace tesmel::account {

enum class SignInStep { done, merge };

class AccountSession {
 public:
  // `syncKey` and `token` are the vaults of the sync key and of the session token.
  AccountSession(const AccountClient& client, sync::SyncEngine& engine, const sync::KeyVault& syncKey,
                 const sync::KeyVault& token)
      : client_(client), engine_(engine), syncKey_(syncKey), token_(token) {}

  // The challenge for the code mailed to `email`.
  Result<std::string> requestCode(std::string_view email);
  // Verifies the code and links the device's key with the locker (planLink). `done`:
  // signed in, and the caller runs a sync pass under the linked key; `merge`: the keys
  // differ and the learner must confirm first (not signed in yet).
  Result<SignInStep> signIn(std::string_view challenge, std::string_view code);
  // Switches to the locker's key and signs in (the caller then runs a sync pass); false
  // when no merge is pending.
  Result<bool> confirmMerge();
  // Drops the pending merge and ends its session at the service; the device keeps its key.
  void cancelMerge();
  // Ends the session (a failure at the service is ignored) and forgets the token.
  Status signOut();
  // Deletes the account; with scope all also turns sync off. Nothing when signed out.
  Status deleteAccount(DeleteScope scope);
  // Reads the stored token and checks it with the service: a token the service no longer
  // accepts is deleted. Returns whether the learner is signed in.
  bool startUp();

  bool signedIn() const { return heldToken_.has_value(); }
  bool mergePending() const { return pending_.has_value(); }

 private:
  Status finishSignIn(const std::string& token);

  struct PendingMerge {
    std::string token;
    std::string key;
  };
  const AccountClient& client_;
  sync::SyncEngine& engine_;
  const sync::KeyVault& syncKey_;
  const sync::KeyVault& token_;
  std::optional<std::string> heldToken_;
  std::optional<PendingMerge> pending_;
};

}  // namespace tesmel::account
