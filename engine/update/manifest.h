// The update manifest served at the update endpoint: what a check makes of its reply.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace tesmel::update {

// The platform keys this build looks for, in order: the first one present is used.
inline constexpr std::string_view PLATFORM_KEYS[] = {"linux-x86_64-app", "linux-x86_64"};

struct Update {
  std::string version;
  std::string pubDate;    // empty when the manifest gives none
  std::string notes;
  std::string url;        // where the archive is downloaded
  std::string signature;  // base64 text of the minisign signature file
};

// The outcome of a check from the endpoint's reply: an update newer than `running`, none
// (204, or an offered version that is not newer), or an error saying what was wrong.
Result<std::optional<Update>> readManifestReply(int status, std::string_view body,
                                                std::string_view running,
                                                std::span<const std::string_view> platformKeys = PLATFORM_KEYS);

// RFC 3339 date-time ("2026-12-17T09:00:00Z", with an optional fraction and offset).
bool isRfc3339(std::string_view text);

}  // namespace tesmel::update
