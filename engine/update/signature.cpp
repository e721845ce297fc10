/*
 * Checks a downloaded update against a minisign signature using libsodium. Both inputs are base64
 * twice over: an outer layer wraps the whole text file, whose lines hold base64 again.
 * parsePublicKey unwraps a key file into its key id and Ed25519 key. verifySignature checks the
 * signature's algorithm and key id and verifies the file's signature. It then verifies the trusted
 * comment against the global signature.
 */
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

Error failure(std::string message) { return Error::learner(ErrorKind::internal, std::move(message)); }

std::optional<std::string> decodeBase64(std::string_view text) {
  // Decoded output never exceeds its input, so a buffer of the input's size is enough. Spaces,
  // tabs and line ends are skipped, and the whole input must be consumed, so trailing junk fails.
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
  // Example: "a\r\nb\n" gives {"a", "b"}: a final line end adds no empty line, but a blank line in
  // the middle stays as an empty entry.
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
  // sodium_init runs once, on the first call; later calls return its stored outcome.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

Result<std::string> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return failure("更新ファイルを読めません（" + file.string() + "）");
  // The whole file is held in memory, because the legacy form signs the bytes themselves.
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return failure("更新ファイルを読めません（" + file.string() + "）");
  return data;
}

Result<std::array<unsigned char, crypto_generichash_BYTES_MAX>> hashFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return failure("更新ファイルを読めません（" + file.string() + "）");
  crypto_generichash_state state;
  // Unkeyed BLAKE2b with its largest output of 64 bytes, the hash that the prehashed form signs.
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  // The last read stops short and sets eof and fail, but gcount still counts the bytes it got, so
  // they are hashed before the loop ends; only bad marks a real read error.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) return failure("更新ファイルを読めません（" + file.string() + "）");
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

}  // namespace

Result<PublicKey> parsePublicKey(std::string_view base64File) {
  auto file = decodeBase64(base64File);
  if (!file) return failure("更新の公開鍵が base64 の文字列ではありません");
  std::vector<std::string_view> lines = linesOf(*file);
  // The comment line is optional in the key line's own form; the key is the last line.
  if (lines.empty() || lines.size() > 2) return failure("更新の公開鍵が minisign の公開鍵ではありません");
  auto key = decodeBase64(lines.back());
  // The key line decodes to 42 bytes: two algorithm bytes that must be "Ed", an 8-byte key id,
  // then the 32-byte Ed25519 key, all copied out below.
  if (!key || key->size() != 2 + 8 + 32 || key->compare(0, 2, "Ed") != 0) {
    return failure("更新の公開鍵が minisign の Ed25519 公開鍵ではありません");
  }
  PublicKey publicKey;
  std::copy_n(key->begin() + 2, 8, publicKey.keyId.begin());
  std::copy_n(key->begin() + 10, 32, publicKey.key.begin());
  return publicKey;
}

Status verifySignature(const PublicKey& key, const std::filesystem::path& file,
                       std::string_view base64Signature) {
  if (!initSodium()) return failure("署名を確かめられません（libsodium を初期化できません）");
  auto text = decodeBase64(base64Signature);
  if (!text) return failure("更新の署名が base64 の文字列ではありません");
  std::vector<std::string_view> lines = linesOf(*text);
  constexpr std::string_view TRUSTED = "trusted comment: ";
  // The file's lines are an untrusted comment (never checked), the signature, the trusted comment
  // and the global signature, in that order; any lines after the fourth are ignored.
  if (lines.size() < 4 || !lines[2].starts_with(TRUSTED)) return failure("更新の署名が minisign の署名ではありません");
  auto signature = decodeBase64(lines[1]);
  auto global = decodeBase64(lines[3]);
  // The signature line decodes to 74 bytes (algorithm, key id and a 64-byte signature), the global
  // line to a bare 64-byte signature.
  if (!signature || signature->size() != 2 + 8 + SIGNATURE_BYTES || !global || global->size() != SIGNATURE_BYTES) {
    return failure("更新の署名が壊れています");
  }
  std::string algorithm = signature->substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") return failure("更新の署名の方式が不明です");
  // The key id is compared before the file is read, so a file signed with another key fails
  // without being hashed.
  if (!std::equal(key.keyId.begin(), key.keyId.end(), bytes(*signature) + 2)) {
    return failure("更新が別の鍵で署名されています");
  }
  const unsigned char* sig = bytes(*signature) + 10;

  bool valid = false;
  // The algorithm bytes decide what the signature covers, the hash or the raw bytes; the key is
  // the same either way.
  if (algorithm == "ED") {
    auto hash = hashFile(file);
    if (!hash) return hash.failure();
    valid = crypto_sign_verify_detached(sig, hash->data(), hash->size(), key.key.data()) == 0;
  } else {
    auto data = readFile(file);
    if (!data) return data.failure();
    valid = crypto_sign_verify_detached(sig, bytes(*data), data->size(), key.key.data()) == 0;
  }
  if (!valid) return failure("更新の署名がファイルと一致しません");

  // The global signature covers the 64 signature bytes followed by the trusted comment without its
  // prefix, so an altered comment, or a comment moved to another file's signature, fails here.
  std::string signed_(reinterpret_cast<const char*>(sig), SIGNATURE_BYTES);
  signed_.append(lines[2].substr(TRUSTED.size()));
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_), signed_.size(), key.key.data()) != 0) {
    return failure("更新の署名の信頼済みコメントが一致しません");
  }
  return success();
}

}  // namespace tesmel::update
