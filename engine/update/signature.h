// minisign signatures: Ed25519 over the BLAKE2b-512 hash of the file (the default since
// minisign 0.8) or, in the legacy form, over the file itself; the key id must match, and
// the trusted comment is covered by a second, global signature.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "engine/core/result.h"

namespace tesmel::update {

struct PublicKey {
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 32> key{};
};

// From the base64 text of a minisign public-key file (its comment line and key line).
Result<PublicKey> parsePublicKey(std::string_view base64File);

// Verifies `file` against the base64 text of its minisign signature file.
Status verifySignature(const PublicKey& key, const std::filesystem::path& file,
                       std::string_view base64Signature);

}  // namespace tesmel::update
