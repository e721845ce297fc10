// The sync key: 128 random bits written as 26 symbols of Crockford Base32. The key is
// stored and compared only in normalized form (26 upper-case symbols, no separators);
// the sync service only ever sees serverHash of it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace tesmel::sync {

inline constexpr std::string_view ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t KEY_LENGTH = 26;

// A new key from 16 bytes of the operating system's secure random source; an error when
// the source cannot supply them.
Result<std::string> generate();

// Crockford Base32 of `bytes`, most significant bits first; leftover bits are the high
// bits of a last symbol padded with zeros ("abc" -> "C5H66").
std::string encode(std::span<const unsigned char> bytes);

// Groups of four symbols from the left joined with "-". Does not validate.
std::string formatted(std::string_view key);

// The normalized key for what a person typed, or nullopt when it cannot be one. Accepts
// any case, "-", spaces, tabs and line feeds anywhere, and reads I and L as 1 and O as 0.
std::optional<std::string> normalize(std::string_view typed);

// 64 lower-case hex digits: SHA-256 of the key, SERVER_HASH_TAG and SERVER_HASH_SUFFIX.
Result<std::string> serverHash(std::string_view key);

}  // namespace tesmel::sync
