/*
 * Drives the account sequences by combining AccountClient requests, the sync engine and the two
 * key vaults. signIn verifies the code, reads the device key and the locker key, lets planLink
 * choose the step, performs it, and only then stores the token through finishSignIn; in the merge
 * case it parks the token and key in pending_ for confirmMerge or cancelMerge. heldToken_ mirrors
 * the token in the vault and is what signedIn reports and what signOut and deleteAccount send.
 * Service errors are mapped by learnerError; vault or engine failures become failed().
 */
#include "engine/account/session.h"

#include "engine/account/link.h"

namespace tesmel::account {
namespace {

constexpr std::string_view FAILED_MESSAGE = "通信に失敗しました";

// Used for credential-store and sync-engine failures, which carry no message of their own; they
// are reported as network errors.
Error failed() { return Error::learner(ErrorKind::network, std::string(FAILED_MESSAGE)); }

// The service's answer, in the learner's words, with the kind the screens branch on.
Error learnerError(const AccountError& error) {
  // Maps client kinds onto the ErrorKind the screens branch on: invalidCode and badRequest both
  // become invalidArgument, rateLimited becomes busy, and transport and server both become
  // network.
  switch (error.kind) {
    case AccountErrorKind::transport:
    case AccountErrorKind::server: return Error::learner(ErrorKind::network, error.message);
    case AccountErrorKind::invalidCode:
    case AccountErrorKind::badRequest: return Error::learner(ErrorKind::invalidArgument, error.message);
    case AccountErrorKind::rateLimited: return Error::learner(ErrorKind::busy, error.message);
    case AccountErrorKind::unauthorized: return Error::learner(ErrorKind::unauthorized, error.message);
    case AccountErrorKind::conflict: return Error::learner(ErrorKind::conflict, error.message);
  }
  // Reached only for a value outside the enumerators.
  return Error::learner(ErrorKind::network, error.message);
}

// Null when the call succeeded; otherwise points into result, so it is valid only while result
// lives.
template <class T>
const AccountError* errorOf(const AccountResult<T>& result) {
  return std::get_if<AccountError>(&result);
}

}  // namespace

Result<std::string> AccountSession::requestCode(std::string_view email) {
  auto challenge = client_.requestCode(email);
  if (auto* error = errorOf(challenge)) return learnerError(*error);
  return std::get<std::string>(std::move(challenge));
}

Result<SignInStep> AccountSession::signIn(std::string_view challenge, std::string_view code) {
  auto verified = client_.verify(challenge, code, DEVICE_LABEL);
  if (auto* error = errorOf(verified)) return learnerError(*error);
  const std::string token = std::get<std::string>(std::move(verified));

  auto deviceKey = syncKey_.get();
  // A failed vault read stops the sign-in, while a read that succeeds with no value counts as the
  // device having no key.
  if (!deviceKey) return failed();
  auto lockerKey = client_.tesmelKey(token);
  if (auto* error = errorOf(lockerKey)) return learnerError(*error);
  const auto& locker = std::get<std::optional<std::string>>(lockerKey);
  const LinkPlan plan = planLink(*deviceKey ? std::optional<std::string_view>(**deviceKey) : std::nullopt,
                                 locker ? std::optional<std::string_view>(*locker) : std::nullopt);

  switch (plan.kind) {
    case LinkPlanKind::createAndStore: {
      // The new key stays on the device even when the deposit fails: the next sign-in
      // then plans store.
      auto key = engine_.enableWithNewKey();
      if (!key) return failed();
      // replace is left false, so the service answers conflict if the locker has gained another
      // key since it was read.
      auto put = client_.putTesmelKey(token, *key);
      if (auto* error = errorOf(put)) return learnerError(*error);
      break;
    }
    case LinkPlanKind::store: {
      auto put = client_.putTesmelKey(token, plan.key);
      if (auto* error = errorOf(put)) return learnerError(*error);
      break;
    }
    case LinkPlanKind::adopt: {
      auto adopted = engine_.enableWithKey(plan.key);
      // Both a failed call and a false result stop the sign-in.
      if (!adopted || !*adopted) return failed();
      break;
    }
    case LinkPlanKind::same: break;
    case LinkPlanKind::merge:
      // Not signed in until the learner confirms: the token stays in memory only.
      pending_ = PendingMerge{token, plan.key};
      return SignInStep::merge;
  }
  // The token is stored only after the link step succeeded; any earlier return leaves the learner
  // signed out at this device.
  if (Status finished = finishSignIn(token); !finished) return finished.failure();
  return SignInStep::done;
}

Status AccountSession::finishSignIn(const std::string& token) {
  // The vault is written before heldToken_, so signedIn never reports a token that was not stored.
  if (!token_.set(token)) return failed();
  heldToken_ = token;
  return success();
}

// pending_ is cleared only after both the key switch and the token store succeed, so after a
// failure the merge is still pending and can be confirmed again or cancelled.
Result<bool> AccountSession::confirmMerge() {
  if (!pending_) return false;
  PendingMerge merge = *pending_;
  auto switched = engine_.enableWithKey(merge.key);
  if (!switched || !*switched) return failed();
  if (!token_.set(merge.token)) return failed();
  pending_.reset();
  heldToken_ = merge.token;
  return true;
}

void AccountSession::cancelMerge() {
  if (!pending_) return;
  // The token is moved out before pending_ is reset, so logout still has it.
  const std::string token = std::move(pending_->token);
  pending_.reset();
  (void)client_.logout(token);  // the session is abandoned either way
}

Status AccountSession::signOut() {
  if (heldToken_) (void)client_.logout(*heldToken_);
  // If removing the token fails, heldToken_ is kept and signedIn stays true.
  if (!token_.remove()) return failed();
  heldToken_.reset();
  return success();
}

Status AccountSession::deleteAccount(DeleteScope scope) {
  // Signed out means there is nothing to delete, and success is returned without a request.
  if (!heldToken_) return success();
  auto deleted = client_.deleteAccount(*heldToken_, scope);
  // A service error returns before any local state changes, so the learner stays signed in.
  if (auto* error = errorOf(deleted)) return learnerError(*error);
  // The account is gone whatever happens below, so both steps are tried.
  heldToken_.reset();
  const bool tokenRemoved = token_.remove().ok();
  // The service's copy is gone; a key left here would upload this device's progress
  // again at the next pass.
  const bool syncOff = scope != DeleteScope::all || engine_.disable().ok();
  if (!tokenRemoved || !syncOff) return failed();
  return success();
}

bool AccountSession::startUp() {
  heldToken_.reset();
  auto stored = token_.get();
  // A failed vault read and an empty vault both mean signed out.
  if (!stored || !stored->has_value()) return false;
  heldToken_ = **stored;
  auto alive = client_.account(*heldToken_);
  // Only an unauthorized answer drops the token; network or server failures leave the learner
  // signed in.
  if (auto* error = errorOf(alive); error && error->kind == AccountErrorKind::unauthorized) {
    (void)token_.remove();
    heldToken_.reset();
  }
  return signedIn();
}

}  // namespace tesmel::account
