// Constants of the sync service's protocol that every client and the service must share.
// Changing any of them addresses other data: a key hashed with other constants files its
// rows elsewhere, so these values are fixed for the life of a deployment.
#pragma once

#include <cstddef>
#include <string_view>

namespace tesmel::sync {

// serverHash(key) = hex(SHA-256(key bytes, SERVER_HASH_TAG, SERVER_HASH_SUFFIX)).
inline constexpr unsigned char SERVER_HASH_TAG = 0x1f;
inline constexpr std::string_view SERVER_HASH_SUFFIX = "tsk";
inline constexpr std::size_t SERVER_HASH_LENGTH = 64;

// Rows accepted in one request's `changes`; the engine uploads batches of this size.
inline constexpr std::size_t MAX_CHANGES_PER_REQUEST = 2000;

// Longest word id, in UTF-8 bytes, that the service stores.
inline constexpr std::size_t MAX_WORD_ID_BYTES = 128;

inline constexpr std::string_view SYNC_PATH = "/v1/sync";
inline constexpr std::string_view DELETE_PATH = "/v1/delete";

}  // namespace tesmel::sync
