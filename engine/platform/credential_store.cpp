/*
 * Reads, writes and deletes one string per (service, account) pair through libsecret's synchronous
 * password calls, keyed by the schema's two string attributes. Each public call first runs
 * checkReachable, which opens a Secret Service session and the default collection, so an
 * unreachable, absent or locked keyring becomes an error instead of an empty lookup. GLib objects
 * and errors are owned by unique_ptr deleters, and storeError turns a GError into a storage Error
 * while freeing it.
 */
#include "engine/platform/credential_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace tesmel::platform {
namespace {

// Entries are told apart by the same two attributes other clients of this product use.
const SecretSchema SCHEMA = {
    "com.quillmarsh.tesmel.Credential",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Takes ownership of `raw`, which may be null, and frees it on return; the result reads e.g.
// "credential store: cannot read the entry: <GError message>".
Error storeError(std::string_view what, GError* raw) {
  ErrorPtr error(raw);
  std::string message = "credential store: ";
  message += what;
  if (error) {
    message += ": ";
    message += error->message;
  }
  return Error::storage(std::move(message));
}

// libsecret answers a lookup with "nothing" both when there is no entry and when no
// Secret Service (or no unlocked default keyring) is there to ask, so the service and
// its default collection are checked before every read and write.
Status checkReachable() {
  GError* error = nullptr;
  GPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (!service) return storeError("the Secret Service is not reachable", error);
  GPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
  // A null collection with no error means no collection holds the default alias.
  if (!collection) {
    if (error) return storeError("the default keyring cannot be opened", error);
    return Error::storage("credential store: there is no default keyring");
  }
  // A locked keyring is reported here, because a lookup in it would come back empty, just like a
  // missing entry.
  if (secret_collection_get_locked(collection.get())) return Error::storage("credential store: the keyring is locked");
  return success();
}

}  // namespace

Result<std::optional<std::string>> CredentialStore::get(std::string_view account) const {
  // The Status error is rewrapped because the return type here is a Result, not a Status.
  if (auto reachable = checkReachable(); !reachable) return Error::storage(reachable.error());
  // Copied so that c_str() gives the null-terminated string libsecret needs; a string_view need
  // not end in one.
  std::string accountName(account);
  GError* error = nullptr;
  // The attribute list is name/value pairs ended by nullptr; an entry matches only if both service
  // and account are equal.
  gchar* raw = secret_password_lookup_sync(&SCHEMA, nullptr, &error, "service", service_.c_str(), "account",
                                           accountName.c_str(), nullptr);
  if (error) return storeError("cannot read the entry", error);
  // Null with no error means no entry, which is a successful nullopt rather than a failure.
  if (!raw) return std::optional<std::string>();
  std::unique_ptr<gchar, void (*)(gchar*)> secret(raw, secret_password_free);
  // A length of -1 makes g_utf8_validate read up to the terminating null.
  if (!g_utf8_validate(secret.get(), -1, nullptr)) return Error::storage("credential store: the stored value is not valid UTF-8");
  return std::optional<std::string>(secret.get());
}

Status CredentialStore::set(std::string_view account, std::string_view value) const {
  if (auto reachable = checkReachable(); !reachable) return reachable;
  std::string accountName(account);
  std::string secret(value);
  // The item's label, e.g. "mail alice" for service "mail" and account "alice"; it plays no part
  // in matching.
  std::string label = service_ + " " + accountName;
  GError* error = nullptr;
  gboolean stored = secret_password_store_sync(&SCHEMA, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                               nullptr, &error, "service", service_.c_str(), "account",
                                               accountName.c_str(), nullptr);
  // `error` may be null here; storeError then reports only the message prefix.
  if (!stored) return storeError("cannot write the entry", error);
  return success();
}

Status CredentialStore::remove(std::string_view account) const {
  if (auto reachable = checkReachable(); !reachable) return reachable;
  std::string accountName(account);
  GError* error = nullptr;
  // FALSE without an error means there was nothing to delete, which is success.
  secret_password_clear_sync(&SCHEMA, nullptr, &error, "service", service_.c_str(), "account", accountName.c_str(),
                             nullptr);
  if (error) return storeError("cannot delete the entry", error);
  return success();
}

}  // namespace tesmel::platform
