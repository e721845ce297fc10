#include "engine/update/signature.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tesmel::update {
namespace {

constexpr std::size_t SIGNATURE_BYTES = crypto_sign_BYTES;  // 64

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines of a text file, without their line ends.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool initSodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

Result<std::string> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + file.string()};
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error{"cannot read " + file.string()};
  return data;
}

Result<std::array<unsigned char, crypto_generichash_BYTES_MAX>> hashFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + file.string()};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) return Error{"cannot read " + file.string()};
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

}  // namespace

Result<PublicKey> parsePublicKey(std::string_view base64File) {
  auto file = decodeBase64(base64File);
  if (!file) return Error{"the update key is not base64 text"};
  std::vector<std::string_view> lines = linesOf(*file);
  // The comment line is optional in the key line's own form; the key is the last line.
  if (lines.empty() || lines.size() > 2) return Error{"the update key is not a minisign public key"};
  auto key = decodeBase64(lines.back());
  if (!key || key->size() != 2 + 8 + 32 || key->compare(0, 2, "Ed") != 0) {
    return Error{"the update key is not a minisign Ed25519 public key"};
  }
  PublicKey publicKey;
  std::copy_n(key->begin() + 2, 8, publicKey.keyId.begin());
  std::copy_n(key->begin() + 10, 32, publicKey.key.begin());
  return publicKey;
}

Status verifySignature(const PublicKey& key, const std::filesystem::path& file,
                       std::string_view base64Signature) {
  if (!initSodium()) return Error{"the signature cannot be checked (libsodium did not start)"};
  auto text = decodeBase64(base64Signature);
  if (!text) return Error{"the update's signature is not base64 text"};
  std::vector<std::string_view> lines = linesOf(*text);
  constexpr std::string_view TRUSTED = "trusted comment: ";
  if (lines.size() < 4 || !lines[2].starts_with(TRUSTED)) return Error{"the update's signature is not a minisign signature"};
  auto signature = decodeBase64(lines[1]);
  auto global = decodeBase64(lines[3]);
  if (!signature || signature->size() != 2 + 8 + SIGNATURE_BYTES || !global || global->size() != SIGNATURE_BYTES) {
    return Error{"the update's signature is damaged"};
  }
  std::string algorithm = signature->substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") return Error{"the update's signature uses an unknown algorithm"};
  if (!std::equal(key.keyId.begin(), key.keyId.end(), bytes(*signature) + 2)) {
    return Error{"the update was signed with another key"};
  }
  const unsigned char* sig = bytes(*signature) + 10;

  bool valid = false;
  if (algorithm == "ED") {
    auto hash = hashFile(file);
    if (!hash) return Error{hash.error()};
    valid = crypto_sign_verify_detached(sig, hash->data(), hash->size(), key.key.data()) == 0;
  } else {
    auto data = readFile(file);
    if (!data) return Error{data.error()};
    valid = crypto_sign_verify_detached(sig, bytes(*data), data->size(), key.key.data()) == 0;
  }
  if (!valid) return Error{"the update's signature does not match the file"};

  std::string signed_(reinterpret_cast<const char*>(sig), SIGNATURE_BYTES);
  signed_.append(lines[2].substr(TRUSTED.size()));
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_), signed_.size(), key.key.data()) != 0) {
    return Error{"the update's trusted comment does not match its signature"};
  }
  return success();
}

}  // namespace tesmel::update
