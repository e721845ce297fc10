// The update state the banner and the settings screen show, and the two things they ask
// for: a check, and installing what a check found. Network, signature checks and the
// installation block, so they run behind `post`; the phase changes only on the main loop,
// and every change is told to `changed` (the host turns it into the page's event).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/result.h"
#include "engine/platform/http_client.h"
#include "engine/platform/worker.h"
#include "engine/update/manifest.h"

namespace tesmel::app {

// The text a system-wide install answers an installation with.
inline constexpr std::string_view UPDATE_BY_PACKAGE_MANAGER =
    "この Tesmel はパッケージとして入っています。パッケージマネージャーで更新してください";

struct UpdatePhase {
  enum class Kind { idle, checking, latest, available, installing, failed };
  Kind kind = Kind::idle;
  std::string version;         // available: the offered version
  std::optional<int> percent;  // installing: 0 to 100, or none while the length is unknown
  std::string message;         // failed: what went wrong, in Japanese

  static UpdatePhase of(Kind kind) { return {kind, {}, {}, {}}; }
  static UpdatePhase available(std::string version) { return {Kind::available, std::move(version), {}, {}}; }
  static UpdatePhase installing(std::optional<int> percent) { return {Kind::installing, {}, percent, {}}; }
  static UpdatePhase failed(std::string message) { return {Kind::failed, {}, {}, std::move(message)}; }
};

struct UpdateSettings {
  std::string running;      // this build's version
  std::string endpoint;     // the manifest's URL; empty: no checks
  std::string publicKey;    // base64 of the minisign public-key file; empty: never installs
  std::filesystem::path executable;  // this process's executable, to find a per-user install
  platform::HttpClient http;
};

class UpdateService {
 public:
  using Changed = std::function<void(const UpdatePhase&)>;
  // Replaces this process with the given executable; returns only on failure.
  using Relaunch = std::function<Status(const std::filesystem::path& executable)>;

  UpdateService(UpdateSettings settings, platform::Post post, Changed changed, Relaunch relaunch);

  const UpdatePhase& phase() const { return phase_; }
  // Whether the build names an update endpoint.
  bool configured() const { return !settings_.endpoint.empty(); }
  // The update endpoint's host name, for the settings' note; empty when none is set.
  std::string endpointHost() const;

  // Looks for a newer version; `asked` (the learner's check) shows `checking` first. The
  // phase becomes latest, available or failed; then `done`.
  void check(bool asked, std::function<void()> done);
  // Downloads, verifies and installs the available update, then relaunches into it. Does
  // nothing unless the phase is available. Any failure becomes `failed`.
  void install();

 private:
  void set(UpdatePhase phase);
  // On the worker: download into the install's folder, verify, install.
  Result<std::filesystem::path> downloadAndInstall(const update::Update& update);

  UpdateSettings settings_;
  platform::Post post_;
  Changed changed_;
  Relaunch relaunch_;
  UpdatePhase phase_;
  std::optional<update::Update> available_;
  std::uint64_t checks_ = 0;  // the later answer of overlapping checks sets the phase
};

// The phase as the page gets it.
std::string updatePhaseJson(const UpdatePhase& phase);

}  // namespace tesmel::app
