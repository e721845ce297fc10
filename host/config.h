// The application's configuration, fixed at build time and built once before the event
// loop starts.
#pragma once

#include <string>
#include <string_view>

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
  AllowList allowList;          // what the engine's HTTP client may reach
};

// Builds the configuration from the given settings. The allow-list is `allowList`
// (semicolon-separated patterns) or, when that is empty, every path under each configured
// endpoint's origin. Fails with a one-line reason when an endpoint or pattern is not usable.
Result<HostConfig> buildConfig(std::string_view version, std::string_view syncEndpoint,
                               std::string_view accountEndpoint, std::string_view allowList);

// The configuration of this build.
Result<HostConfig> buildConfig();

// The HTTP client handed to the engine: it requests only URLs on the allow-list.
platform::HttpClient httpClientFor(const HostConfig& config);

}  // namespace tesmel::host
