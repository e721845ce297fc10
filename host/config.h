// The application's configuration, fixed at build time and built once before the event
// loop starts.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/day.h"
#include "engine/core/result.h"
#include "engine/platform/http_client.h"
#include "host/allow_list.h"

namespace tesmel::host {

inline constexpr std::string_view PRODUCT_NAME = "Tesmel";
inline constexpr std::string_view IDENTIFIER = "com.quillmarsh.tesmel";

struct HostConfig {
  std::string version;
  std::string syncEndpoint;     // empty: sync is not configured
  std::string accountEndpoint;  // empty: accounts are not configured
  std::string updateEndpoint;   // the update manifest's URL; empty: no update checks
  std::string updatePublicKey;  // base64 of the minisign public-key file; empty: never installs
  AllowList allowList;          // what the engine's HTTP client may reach
  std::string mailProcessor;    // who sends the code mails; empty: the account service itself
  // With automation only (TESMEL_AUTOMATION_CLOCK_FILE): a file holding the time in ms
  // since the epoch, read at every look at the clock, so that tests can cross midnight.
  std::string clockFile;
  // How long a request may receive nothing; with automation only
  // (TESMEL_AUTOMATION_HTTP_SILENCE_SECONDS) shorter, so that tests meet a silent server.
  std::chrono::seconds httpSilenceTimeout = platform::SILENCE_TIMEOUT;
};

// Builds the configuration from the given settings. The allow-list is `allowList`
// (semicolon-separated patterns) or, when that is empty, every path under each configured
// endpoint's origin (update archives are therefore served beside the manifest). Fails
// with a one-line reason when an endpoint or pattern is not usable.
Result<HostConfig> buildConfig(std::string_view version, std::string_view syncEndpoint,
                               std::string_view accountEndpoint, std::string_view allowList,
                               std::string_view updateEndpoint = {}, std::string_view updatePublicKey = {});

// The configuration of this build. With `automation` (end-to-end tests) and only then,
// TESMEL_AUTOMATION_SYNC_ENDPOINT and TESMEL_AUTOMATION_ACCOUNT_ENDPOINT replace the sync
// and account endpoints and the allow-list becomes exactly their origins;
// TESMEL_AUTOMATION_UPDATE_ENDPOINT and TESMEL_AUTOMATION_UPDATE_KEY replace the update
// endpoint and key, and the allow-list gains that endpoint's origin;
// TESMEL_AUTOMATION_HTTP_SILENCE_SECONDS replaces the HTTP client's silence time-out.
Result<HostConfig> buildConfig(bool automation);

// Whom the account section names as receiving the learner's address to send the code:
// the build's mail processor, or else the account endpoint's host.
std::string mailRecipient(const HostConfig& config);

// The HTTP client handed to the engine: it requests only URLs on the allow-list, and gives
// up on a server silent for the configured time-out.
platform::HttpClient httpClientFor(const HostConfig& config);

// The engine's clock: the system's, or with a clock file the time the file holds (the
// system's while it holds none).
std::function<core::Moment()> clockFor(const HostConfig& config);

}  // namespace tesmel::host
