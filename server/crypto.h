// Hashes, random values and sealing for the service. Nothing here logs or keeps a secret.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace tesmel::server {

// Lower-case hex of SHA-256(data).
std::string sha256Hex(std::string_view data);

// Raw 32-byte HMAC-SHA-256(key, data).
std::string hmacSha256(std::string_view key, std::string_view data);
std::string hmacSha256Hex(std::string_view key, std::string_view data);

// Bytes from the system's secure random source; an error when it cannot supply them.
Result<std::string> randomBytes(std::size_t count);
// `count` random bytes as lower-case hex.
Result<std::string> randomHex(std::size_t count);
// A uniformly drawn six-digit code, "000000" to "999999".
Result<std::string> randomCode();

std::string toHex(std::string_view bytes);
// Decodes lower- or upper-case hex; an error for anything else.
Result<std::string> fromHex(std::string_view hex);

// The identifier under which the sync service files a sync key's rows.
std::string serverHash(std::string_view syncKey);
// True for 64 lower-case hex digits, the form of serverHash.
bool isServerHash(std::string_view text);
// True for a sync key in normalized form: 26 characters of Crockford Base32, upper case.
bool isNormalizedSyncKey(std::string_view text);

// AES-256-GCM with a random nonce; `context` is bound to the ciphertext (it must be the
// same to open it). The result is hex text safe to store.
Result<std::string> seal(std::string_view key32, std::string_view plain, std::string_view context);
Result<std::string> open(std::string_view key32, std::string_view sealed, std::string_view context);

}  // namespace tesmel::server
