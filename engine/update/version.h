// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their order, for deciding
// whether an offered update is newer than the running build.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmel::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// A strict semantic version; a leading "v", missing parts or leading zeros are refused.
// Build metadata is accepted and ignored, as it takes no part in the order.
std::optional<Version> parseVersion(std::string_view text);

// Precedence: numbers first; a pre-release sorts before its release; pre-release
// identifiers compare numerically when both are numbers, numbers before words, and a
// shorter list of equal identifiers first.
std::strong_ordering compareVersions(const Version& a, const Version& b);

}  // namespace tesmel::update
