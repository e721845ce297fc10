#include "engine/sync/key.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/sync/protocol_constants.h"

namespace tesmel::sync {
namespace {

// Reads one UTF-8 code point at `at`, advancing it; nullopt for a malformed sequence.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  at += length;
  return value;
}

// Full Unicode upper-casing of one code point, as far as it matters here: only ASCII can
// end up in a key, so besides a-z only the few characters whose upper case is entirely
// ASCII are mapped (ß -> SS, dotless ı -> I, long ſ -> S, the Latin ligatures). Every
// other character stays itself and is then rejected as it would be after upper-casing.
std::u32string upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return std::u32string(1, c - U'a' + U'A');
  switch (c) {
    case U'\u00DF': return U"SS";
    case U'\u0131': return U"I";
    case U'\u017F': return U"S";
    case U'\uFB00': return U"FF";
    case U'\uFB01': return U"FI";
    case U'\uFB02': return U"FL";
    case U'\uFB03': return U"FFI";
    case U'\uFB04': return U"FFL";
    case U'\uFB05':
    case U'\uFB06': return U"ST";
    default: return std::u32string(1, c);
  }
}

}  // namespace

std::string encode(std::span<const unsigned char> bytes) {
  std::string out;
  out.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t accumulator = 0;
  unsigned count = 0;
  for (unsigned char byte : bytes) {
    accumulator = ((accumulator << 8) | byte) & 0xFFFu;  // at most 12 bits are ever significant
    count += 8;
    while (count >= 5) {
      count -= 5;
      out.push_back(ALPHABET[(accumulator >> count) & 0x1Fu]);
    }
  }
  if (count > 0) out.push_back(ALPHABET[(accumulator << (5 - count)) & 0x1Fu]);
  return out;
}

Result<std::string> generate() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("sync key: no secure random bytes: ") + std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(got);
  }
  return encode(bytes);
}

std::string formatted(std::string_view key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); i += 4) {
    if (i > 0) out.push_back('-');
    out.append(key.substr(i, 4));
  }
  return out;
}

std::optional<std::string> normalize(std::string_view typed) {
  std::string out;
  std::size_t at = 0;
  while (at < typed.size()) {
    auto c = nextCodePoint(typed, at);
    if (!c) return std::nullopt;
    for (char32_t u : upper(*c)) {
      if (u == U'-' || u == U' ' || u == U'\t' || u == U'\n') continue;
      if (u == U'I' || u == U'L') u = U'1';
      if (u == U'O') u = U'0';
      if (u >= 0x80 || ALPHABET.find(static_cast<char>(u)) == std::string_view::npos) return std::nullopt;
      if (out.size() == KEY_LENGTH) return std::nullopt;  // too long, whatever follows
      out.push_back(static_cast<char>(u));
    }
  }
  if (out.size() != KEY_LENGTH) return std::nullopt;
  return out;
}

Result<std::string> serverHash(std::string_view key) {
  std::string input(key);
  input.push_back(static_cast<char>(SERVER_HASH_TAG));
  input.append(SERVER_HASH_SUFFIX);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
    return Error{"sync key: SHA-256 failed"};
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(SERVER_HASH_LENGTH);
  for (unsigned i = 0; i < length; ++i) {
    out.push_back(HEX[digest[i] >> 4]);
    out.push_back(HEX[digest[i] & 0xF]);
  }
  return out;
}

}  // namespace tesmel::sync
