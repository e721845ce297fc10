/*
 * Checks URLs against a list of allowed patterns by reducing both to the same normalized form.
 * splitUrl turns a URL into an origin and a path with query, refusing whatever it cannot read
 * unambiguously. The origin is the lower-case scheme and host with the port always written. parse
 * sends each pattern through it once a trailing star is removed. allows sends the URL through it,
 * then needs an equal origin and either an equal path or, for a star pattern, a path that starts
 * with the pattern's.
 */
#include "host/allow_list.h"

#include <optional>

namespace tesmel::host {
namespace {

struct SplitUrl {
  std::string origin;
  std::string path;
};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

// Splits an absolute http(s) URL into its normalized origin and the rest. Anything this
// cannot read with certainty (user info, stray characters, a bad port) is refused rather
// than guessed at, since a lenient reader here is a way around the list.
std::optional<SplitUrl> splitUrl(std::string_view url) {
  // Whitespace, control bytes, DEL and backslashes are refused anywhere in the URL, not only in
  // the host.
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  }
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  std::string scheme = lowered(url.substr(0, schemeEnd));
  std::string_view defaultPort;
  if (scheme == "https") defaultPort = "443";
  else if (scheme == "http") defaultPort = "80";
  else return std::nullopt;

  std::string_view rest = url.substr(schemeEnd + 3);
  auto authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view path = authorityEnd == std::string_view::npos ? std::string_view("/") : rest.substr(authorityEnd);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  // Dot segments would let a path under an allowed prefix climb out of it.
  std::string_view pathOnly = path.substr(0, path.find_first_of("?#"));
  for (std::string_view dots : {"/./", "/../"}) {
    if (pathOnly.find(dots) != std::string_view::npos) return std::nullopt;
  }
  if (pathOnly.ends_with("/.") || pathOnly.ends_with("/..")) return std::nullopt;

  std::string_view host = authority;
  std::string_view port = defaultPort;
  auto colon = authority.rfind(':');
  bool bracketed = !authority.empty() && authority.front() == '[';
  // For a bracketed host only a colon after the closing bracket starts a port: "[::1]:8080" gives
  // port 8080, while "[::1]" keeps the default.
  if (colon != std::string_view::npos && (!bracketed || colon > authority.find(']'))) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    // At most five digits; leading zeros are then dropped, so ":0443" and ":443" give the same
    // origin.
    if (port.empty() || port.size() > 5) return std::nullopt;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  }
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!plain && !(bracketed && (c == '[' || c == ']' || c == ':'))) return std::nullopt;
  }
  std::string hostName = lowered(host);
  if (hostName.back() == '.') hostName.pop_back();  // "example.com." is the same host
  if (path.front() != '/') return SplitUrl{scheme + "://" + hostName + ":" + std::string(port), "/" + std::string(path)};
  return SplitUrl{scheme + "://" + hostName + ":" + std::string(port), std::string(path)};
}

}  // namespace

Result<AllowList> AllowList::parse(std::span<const std::string> patterns) {
  AllowList list;
  for (const std::string& text : patterns) {
    std::string_view body = text;
    bool prefix = !body.empty() && body.back() == '*';
    if (prefix) body.remove_suffix(1);
    auto split = splitUrl(body);
    if (!split || body.find('*') != std::string_view::npos) {
      return Error{"allow-list: \"" + text + "\" is not an absolute http(s) URL pattern"};
    }
    list.patterns_.push_back({std::move(split->origin), std::move(split->path), prefix});
  }
  return list;
}

bool AllowList::allows(std::string_view url) const {
  auto split = splitUrl(url);
  if (!split) return false;
  for (const Pattern& pattern : patterns_) {
    if (pattern.origin != split->origin) continue;
    // Prefix matching is plain text comparison: "/docs/" admits "/docs/a?b" but not "/docsx".
    if (pattern.prefix ? split->path.starts_with(pattern.path) : split->path == pattern.path) return true;
  }
  return false;
}

}  // namespace tesmel::host
