#include "host/pack/asset_pack.h"

#include <brotli/encode.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/core/parallel.h"

namespace tesmel::host {
namespace {

void appendLittleEndian(std::string& out, std::size_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

}  // namespace

std::string packAsset(std::string_view bytes, std::size_t partSize) {
  if (partSize == 0 || partSize > PACK_PART_SIZE) throw std::invalid_argument("packAsset: part size out of range");
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += partSize) pieces.push_back(bytes.substr(at, partSize));
  std::vector<std::string> packed(pieces.size());
  core::forEachInParallel(pieces.size(), static_cast<unsigned>(core::corePartCount()), [&](std::size_t i) {
    std::string_view piece = pieces[i];
    std::string& out = packed[i];
    std::size_t size = BrotliEncoderMaxCompressedSize(piece.size());
    out.resize(PACK_HEADER_SIZE + size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, piece.size(),
                               reinterpret_cast<const std::uint8_t*>(piece.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data() + PACK_HEADER_SIZE))) {
      out.clear();  // reported below, on the calling thread
      return;
    }
    out.resize(PACK_HEADER_SIZE + size);
    std::string header;
    appendLittleEndian(header, size);
    appendLittleEndian(header, piece.size());
    out.replace(0, PACK_HEADER_SIZE, header);
  });
  std::string result;
  for (const std::string& part : packed) {
    if (part.empty()) throw std::runtime_error("packAsset: Brotli could not compress a part");
    result += part;
  }
  return result;
}

}  // namespace tesmel::host
