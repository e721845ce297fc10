/*
 * Turns the endpoints and keys fixed at build time, plus the TESMEL_AUTOMATION_* environment
 * overrides in automation runs, into a checked HostConfig. From that config it makes the HTTP
 * client, the mail recipient and the clock. buildConfig(bool) gathers the values, and buildConfig
 * with the string arguments builds and checks the allow list. A given list is split at semicolons,
 * while an empty one is made from each endpoint's origin; any plain-http pattern off loopback
 * fails the whole configuration.
 */
#include "host/config.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <cstdlib>
#include <vector>

#include "host/build_settings.h"

namespace tesmel::host {
namespace {

// "scheme://authority" of an endpoint, without its path.
std::string_view originOf(std::string_view endpoint) {
  auto authority = endpoint.find("://");
  auto pathStart = authority == std::string_view::npos ? std::string_view::npos : endpoint.find('/', authority + 3);
  return endpoint.substr(0, pathStart);
}

// "https://sync.example.com/v1/sync" -> "https://sync.example.com/*"
std::string originPattern(std::string_view endpoint) { return std::string(originOf(endpoint)) + "/*"; }

// Secrets travel in these requests, so plain HTTP is accepted only on the loopback
// interface (for test servers).
bool plainHttpOffLoopback(std::string_view pattern) {
  if (!pattern.starts_with("http://")) return false;
  for (std::string_view loopback : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/",
                                    "http://[::1]:", "http://[::1]/"}) {
    if (pattern.starts_with(loopback)) return false;
  }
  return true;
}

}  // namespace

Result<HostConfig> buildConfig(std::string_view version, std::string_view syncEndpoint,
                               std::string_view accountEndpoint, std::string_view allowList,
                               std::string_view updateEndpoint, std::string_view updatePublicKey) {
  std::vector<std::string> patterns;
  // Each non-empty endpoint adds its origin pattern, parsed alone first so the error can name the
  // endpoint that fails.
  if (allowList.empty()) {
    for (std::string_view endpoint : {syncEndpoint, accountEndpoint, updateEndpoint}) {
      if (endpoint.empty()) continue;
      auto pattern = originPattern(endpoint);
      if (!AllowList::parse(std::span(&pattern, 1))) {
        return Error{"configuration: the endpoint \"" + std::string(endpoint) + "\" is not an http(s) URL"};
      }
      patterns.push_back(std::move(pattern));
    }
  } else {
    std::size_t start = 0;
    // Empty segments are skipped: "a;;b;" yields "a" and "b", and the loop stops once start passes
    // one beyond the last character.
    while (start <= allowList.size()) {
      auto end = allowList.find(';', start);
      if (end == std::string_view::npos) end = allowList.size();
      if (end > start) patterns.emplace_back(allowList.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const std::string& pattern : patterns) {
    if (plainHttpOffLoopback(pattern)) {
      return Error{"configuration: \"" + pattern + "\" must use https (plain http only on 127.0.0.1)"};
    }
  }
  auto list = AllowList::parse(patterns);
  if (!list) return Error{"configuration: " + list.error()};
  return HostConfig{std::string(version),        std::string(syncEndpoint),    std::string(accountEndpoint),
                    std::string(updateEndpoint), std::string(updatePublicKey), std::move(*list),
                    {}, std::string()};
}

std::string mailRecipient(const HostConfig& config) {
  if (!config.mailProcessor.empty()) return config.mailProcessor;
  std::string_view origin = originOf(config.accountEndpoint);
  auto authority = origin.find("://");
  return std::string(authority == std::string_view::npos ? origin : origin.substr(authority + 3));
}

platform::HttpClient httpClientFor(const HostConfig& config) {
  // The client is given a check over its own copy of the allow list, applied to each URL.
  return platform::HttpClient([list = config.allowList](std::string_view url) { return list.allows(url); },
                              config.httpSilenceTimeout);
}

std::function<core::Moment()> clockFor(const HostConfig& config) {
  using namespace std::chrono;
  if (config.clockFile.empty()) return [] { return system_clock::now(); };
  // The file is read at every call, so a test can move the clock by rewriting it. A missing file,
  // or one not starting with a number, falls back to the system clock.
  return [file = config.clockFile] {
    std::ifstream in(file);
    std::int64_t ms = 0;
    if (in >> ms) return core::Moment{milliseconds(ms)};
    return system_clock::now();
  };
}

Result<HostConfig> buildConfig(bool automation) {
  std::string_view syncEndpoint = build::SYNC_ENDPOINT;
  std::string_view accountEndpoint = build::ACCOUNT_ENDPOINT;
  std::string_view updateEndpoint = build::UPDATE_ENDPOINT;
  std::string_view updateKey = build::UPDATE_PUBLIC_KEY;
  std::string allowList(build::HTTP_ALLOW_LIST);
  if (automation) {
    const char* syncOverride = std::getenv("TESMEL_AUTOMATION_SYNC_ENDPOINT");
    const char* accountOverride = std::getenv("TESMEL_AUTOMATION_ACCOUNT_ENDPOINT");
    if (syncOverride || accountOverride) {
      // A test server replaces the services, and the client reaches nothing else of theirs.
      if (syncOverride) syncEndpoint = syncOverride;
      if (accountOverride) accountEndpoint = accountOverride;
      // The build's allow list is dropped and rebuilt from the origins of the endpoints now in
      // use.
      allowList.clear();
      for (std::string_view endpoint : {syncEndpoint, accountEndpoint}) {
        if (!endpoint.empty()) allowList += (allowList.empty() ? "" : ";") + originPattern(endpoint);
      }
    }
    if (const char* endpoint = std::getenv("TESMEL_AUTOMATION_UPDATE_ENDPOINT")) {
      updateEndpoint = endpoint;
      // Appended only to a non-empty list: an empty one is later built from all three endpoints,
      // the update endpoint included.
      if (!allowList.empty()) allowList += ";" + originPattern(endpoint);
    }
    if (const char* key = std::getenv("TESMEL_AUTOMATION_UPDATE_KEY")) updateKey = key;
  }
  auto config = buildConfig(build::VERSION, syncEndpoint, accountEndpoint, allowList, updateEndpoint, updateKey);
  if (config) config->mailProcessor = build::MAIL_PROCESSOR;
  // A failed config skips both settings and is returned unchanged.
  if (const char* clockFile = automation ? std::getenv("TESMEL_AUTOMATION_CLOCK_FILE") : nullptr; config && clockFile) {
    config->clockFile = clockFile;
  }
  if (const char* silence = automation ? std::getenv("TESMEL_AUTOMATION_HTTP_SILENCE_SECONDS") : nullptr; config && silence) {
    int seconds = 0;
    std::string_view text(silence);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be a number of at least 1: "30" gives 30 seconds, while "0", "30s" and
    // "" are rejected.
    if (ec != std::errc() || end != text.data() + text.size() || seconds < 1) {
      return Error{"TESMEL_AUTOMATION_HTTP_SILENCE_SECONDS: \"" + std::string(text) + "\" is not a whole number of seconds"};
    }
    config->httpSilenceTimeout = std::chrono::seconds(seconds);
  }
  return config;
}

}  // namespace tesmel::host
