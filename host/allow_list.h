// The URLs the engine's HTTP client may reach: a short list of patterns built from the
// service endpoints. A pattern is an http(s) URL; ending in "*" it admits every URL that
// starts with the text before the star, otherwise exactly that URL. Scheme and host are
// compared without regard to case and a default port counts as written, so a URL cannot
// slip past by spelling its origin differently.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace tesmel::host {

class AllowList {
 public:
  // Fails, naming the pattern, when one is not an absolute http(s) URL with a host.
  static Result<AllowList> parse(std::span<const std::string> patterns);

  // True when the URL is well formed and matches a pattern.
  bool allows(std::string_view url) const;
  bool empty() const { return patterns_.empty(); }

 private:
  struct Pattern {
    std::string origin;  // "scheme://host:port", lower case, port always written
    std::string path;    // path and query after the origin
    bool prefix;         // the pattern ended in "*"
  };
  std::vector<Pattern> patterns_;
};

}  // namespace tesmel::host
