// A value or a failure: how fallible operations report to their callers. A failure says
// what kind it is, so callers branch on the kind and never on the text, and whether its
// message is meant for the learner (Japanese, shown as it is) or for a developer (English,
// logged; the screen chooses its own words for the kind).
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tesmel {

enum class ErrorKind {
  internal,         // a fault of this program or of its data; nothing the learner can do
  invalidArgument,  // the caller asked for something malformed
  notFound,         // the thing asked for does not exist
  storage,          // the progress file or the credential store failed
  network,          // the service could not be reached or answered badly
  unauthorized,     // the service no longer accepts the sign-in
  busy,             // not now: still loading, or asked too often
  conflict,         // the service holds something that disagrees (another sync key)
  notConfigured,    // this build has no service for it (an empty sync endpoint)
};

// The kind's name on the bridge and in the declaration of the commands.
std::string_view errorKindName(ErrorKind kind);

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::internal;
  bool forLearner = false;
  // A finer cause within the kind, for callers that must tell causes apart (the progress
  // store's "noSpace", "damaged", ...); empty when the kind says all there is.
  std::string reason{};

  static Error invalidArgument(std::string message) { return {std::move(message), ErrorKind::invalidArgument}; }
  static Error notFound(std::string message) { return {std::move(message), ErrorKind::notFound}; }
  static Error storage(std::string message, std::string reason = {}) {
    return {std::move(message), ErrorKind::storage, false, std::move(reason)};
  }
  static Error busy(std::string message) { return {std::move(message), ErrorKind::busy}; }
  // A message written for the learner, shown as it is.
  static Error learner(ErrorKind kind, std::string message) { return {std::move(message), kind, true}; }
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::move(value)) {}                 // NOLINT: implicit by design
  Result(Error error) : data_(std::move(error)) {}             // NOLINT: implicit by design

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(data_); }
  const T& value() const& { assert(ok()); return std::get<0>(data_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The failure's message.
  const std::string& error() const { assert(!ok()); return std::get<1>(data_).message; }
  // The whole failure, to pass on with its kind.
  const Error& failure() const { assert(!ok()); return std::get<1>(data_); }

 private:
  std::variant<T, Error> data_;
};

// For operations that return nothing but may fail.
struct Done {};
using Status = Result<Done>;
inline Status success() { return Done{}; }

inline std::string_view errorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::internal: return "internal";
    case ErrorKind::invalidArgument: return "invalidArgument";
    case ErrorKind::notFound: return "notFound";
    case ErrorKind::storage: return "storage";
    case ErrorKind::network: return "network";
    case ErrorKind::unauthorized: return "unauthorized";
    case ErrorKind::busy: return "busy";
    case ErrorKind::conflict: return "conflict";
    case ErrorKind::notConfigured: return "notConfigured";
  }
  return "internal";
}

}  // namespace tesmel
