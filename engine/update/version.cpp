/*
 * Parses and orders semantic versions. parseVersion accepts only major.minor.patch with optional
 * prerelease and build parts, checking every character. compareVersions orders the results by
 * semantic-versioning precedence. Build metadata is validated but not stored, so it never affects
 * the order.
 */
#include "engine/update/version.h"

#include <algorithm>
#include <charconv>

namespace tesmel::update {
namespace {

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> number(std::string_view s) {
  // Rejects a leading zero such as "01" and, through from_chars, any value too large for 64 bits.
  if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool isIdentifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Always returns at least one part: "" gives {""} and "a..b" gives {"a", "", "b"}, so empty
// identifiers reach the callers' checks and fail there.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = s.find(separator, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<Version> parseVersion(std::string_view text) {
  // Everything after the first plus is build metadata; "1.0.0+" fails because its only part is
  // empty.
  if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split(text.substr(plus + 1), '.')) {
      if (!isIdentifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  std::string_view core = text;
  std::string_view pre;
  // Only the first hyphen splits, so "1.0.0-rc-1" has the single prerelease identifier "rc-1".
  if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    pre = text.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
  }
  std::vector<std::string_view> numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  Version version;
  auto major = number(numbers[0]);
  auto minor = number(numbers[1]);
  auto patch = number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  if (!pre.empty()) {
    for (std::string_view part : split(pre, '.')) {
      // "rc.01" fails for its leading zero, while "rc.0a" passes as alphanumeric.
      if (!isIdentifier(part) || (isDigits(part) && part.size() > 1 && part[0] == '0')) return std::nullopt;
      version.prerelease.emplace_back(part);
    }
  }
  return version;
}

std::strong_ordering compareVersions(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks its prereleases: with a's list empty and b's not, true <=> false gives
  // greater, so 1.0.0 > 1.0.0-rc.1.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    return a.prerelease.empty() <=> b.prerelease.empty();
  }
  std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    bool xNumber = isDigits(x);
    bool yNumber = isDigits(y);
    if (xNumber && yNumber) {
      // Equal-length digit strings without leading zeros order as their numbers,
      // whatever their size.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x.compare(y) <=> 0; c != 0) return c;
    } else if (xNumber != yNumber) {
      // A numeric identifier ranks below an alphanumeric one; two alphanumeric ones compare byte
      // by byte, so "Beta" < "alpha".
      return xNumber ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x.compare(y) <=> 0; c != 0) {
      return c;
    }
  }
  // When every shared identifier matches, the longer list wins: "alpha" < "alpha.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace tesmel::update
