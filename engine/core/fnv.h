// FNV-1a, 64 bits: the one text hash of the open-addressing tables keyed by id or day.
#pragma once

#include <cstdint>
#include <string_view>

namespace tesmel::core {

inline std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return hash;
}

}  // namespace tesmel::core
