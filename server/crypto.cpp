/*
 * Provides hex coding, SHA-256 and HMAC digests, secure random bytes and codes, sync-key form
 * checks and AES-256-GCM sealing, all on top of OpenSSL. randomHex and randomCode draw from
 * randomBytes, so a failing random source reaches their callers as an error rather than as weak
 * output. seal stores nonce, ciphertext and tag together as hex, and open splits that same layout
 * apart again, so the two must keep NONCE_BYTES and TAG_BYTES in agreement.
 */
#include "server/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

#include "engine/sync/protocol_constants.h"

namespace tesmel::server {
namespace {

// A sealed value is therefore at least 28 bytes, or 56 hex digits; open refuses anything shorter
// before touching the cipher.
constexpr std::size_t NONCE_BYTES = 12;
constexpr std::size_t TAG_BYTES = 16;
constexpr std::string_view CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Views the same characters as unsigned bytes for OpenSSL without copying, so the pointer is valid
// only while `text` lives.
const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

// Emits each byte as two digits, high nibble first: byte 0xA7 becomes "a7", and empty input gives
// an empty string.
std::string toHex(std::string_view data) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (unsigned char c : data) {
    out.push_back(DIGITS[c >> 4]);
    out.push_back(DIGITS[c & 15]);
  }
  return out;
}

// Two digits make one byte: "0aFf" decodes to 0x0a, 0xff; "abc" fails on its odd length before any
// digit is read.
Result<std::string> fromHex(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return Error{"odd number of hex digits"};
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return Error{"not a hex digit"};
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// The SHA-256 digest is 32 bytes, so the result is 64 lower-case hex digits.
std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  return toHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(), digest,
       &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
  return toHex(hmacSha256(key, data));
}

Result<std::string> randomBytes(std::size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(bytes(out), static_cast<int>(count)) != 1) {
    return Error{"the secure random source failed"};
  }
  return out;
}

Result<std::string> randomHex(std::size_t count) {
  auto raw = randomBytes(count);
  if (!raw) return Error{raw.error()};
  return toHex(*raw);
}

Result<std::string> randomCode() {
  // Rejection sampling keeps the six digits uniform: 4,294,000,000 is the largest
  // multiple of 1,000,000 below 2^32.
  constexpr std::uint32_t LIMIT = 4'294'000'000u;
  for (;;) {
    auto raw = randomBytes(4);
    if (!raw) return Error{raw.error()};
    std::uint32_t value = 0;
    // Assembles the four bytes big-endian into one 32-bit value.
    for (unsigned char c : *raw) value = (value << 8) | c;
    if (value >= LIMIT) continue;
    std::string code = std::to_string(value % 1'000'000u);
    // Left-pads with zeros to six digits: a value of 42 gives "000042".
    return std::string(6 - code.size(), '0') + code;
  }
}

std::string serverHash(std::string_view syncKey) {
  std::string input(syncKey);
  // The key is followed by the protocol's tag byte and suffix before hashing, so the hash differs
  // from a plain SHA-256 of the key.
  input.push_back(static_cast<char>(sync::SERVER_HASH_TAG));
  input.append(sync::SERVER_HASH_SUFFIX);
  return sha256Hex(input);
}

bool isServerHash(std::string_view text) {
  if (text.size() != sync::SERVER_HASH_LENGTH) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isNormalizedSyncKey(std::string_view text) {
  if (text.size() != 26) return false;
  for (char c : text) {
    // Only characters in the alphabet pass, so lower-case letters and I, L, O and U are refused.
    if (CROCKFORD.find(c) == std::string_view::npos) return false;
  }
  return true;
}

Result<std::string> seal(std::string_view key32, std::string_view plain, std::string_view context) {
  auto nonce = randomBytes(NONCE_BYTES);
  if (!nonce) return Error{nonce.error()};
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string cipher(plain.size(), '\0');
  std::string tag(TAG_BYTES, '\0');
  int length = 0;
  // The steps run in order and stop at the first failure: key and nonce, then `context` as
  // associated data with no output, then the plaintext. GCM does not pad, so the ciphertext has
  // the plaintext's length.
  bool ok = ctx && key32.size() == 32 &&
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key32), bytes(*nonce)) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(context), static_cast<int>(context.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), bytes(cipher), &length, bytes(plain), static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), nullptr, &length) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_BYTES), tag.data()) == 1;
  if (!ok) return Error{"sealing failed"};
  // Layout: 12 nonce bytes, the ciphertext, then 16 tag bytes.
  return toHex(*nonce + cipher + tag);
}

Result<std::string> open(std::string_view key32, std::string_view sealed, std::string_view context) {
  auto raw = fromHex(sealed);
  if (!raw || raw->size() < NONCE_BYTES + TAG_BYTES) return Error{"sealed value is malformed"};
  std::string_view all(*raw);
  std::string_view nonce = all.substr(0, NONCE_BYTES);
  // The ciphertext is whatever lies between nonce and tag, so 28 bytes in total open to an empty
  // plaintext.
  std::string_view cipher = all.substr(NONCE_BYTES, all.size() - NONCE_BYTES - TAG_BYTES);
  std::string tag(all.substr(all.size() - TAG_BYTES));
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string plain(cipher.size(), '\0');
  int length = 0;
  bool ok = ctx && key32.size() == 32 &&
            EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key32), bytes(nonce)) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(context), static_cast<int>(context.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), bytes(plain), &length, bytes(cipher), static_cast<int>(cipher.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_BYTES), tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), nullptr, &length) == 1;
  if (!ok) return Error{"sealed value does not open with this server secret"};
  return plain;
}

}  // namespace tesmel::server
