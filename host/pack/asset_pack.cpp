/*
 * Packs bytes for the asset table by cutting them into consecutive slices of `partSize`,
 * compressing each with Brotli in parallel, and concatenating the results in input order, each
 * behind its 8-byte header. A slice Brotli rejects leaves its packed string empty, and the join
 * turns that into an exception. An empty input gives no parts and an empty result.
 */
#include "host/pack/asset_pack.h"

#include <brotli/encode.h>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/parallel.h"

namespace tesmel::host {

std::string packAsset(std::string_view bytes, std::size_t partSize) {
  // A zero size would never advance `at` in the loop below; the upper bound keeps each part no
  // larger than PACK_PART_SIZE.
  if (partSize == 0 || partSize > PACK_PART_SIZE) throw std::invalid_argument("packAsset: part size out of range");
  struct Part {
    std::string_view piece;
    std::string packed;  // empty when Brotli failed
  };
  std::vector<Part> parts;
  // substr clips the last slice: 2.5 MiB in 1 MiB parts gives three parts, the last 0.5 MiB.
  for (std::size_t at = 0; at < bytes.size(); at += partSize) parts.push_back({bytes.substr(at, partSize), {}});
  core::forEachPart(std::span(parts), [](Part& part) {
    // The worst-case bound sizes the buffer; on success BrotliEncoderCompress overwrites `size`
    // with the actual compressed length.
    std::size_t size = BrotliEncoderMaxCompressedSize(part.piece.size());
    std::string out(PACK_HEADER_SIZE + size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, part.piece.size(),
                               reinterpret_cast<const std::uint8_t*>(part.piece.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data() + PACK_HEADER_SIZE))) {
      return;
    }
    out.resize(PACK_HEADER_SIZE + size);
    // Little-endian: a compressed size of 0x012345 is written as bytes 45 23 01 00 at offsets 0 to
    // 3, and the slice's own size goes at offsets 4 to 7.
    for (std::size_t i = 0; i < 4; ++i) {
      out[i] = static_cast<char>(size >> (8 * i) & 0xff);
      out[4 + i] = static_cast<char>(part.piece.size() >> (8 * i) & 0xff);
    }
    part.packed = std::move(out);
  });
  std::string result;
  for (const Part& part : parts) {
    // A successful part always holds at least its 8 header bytes, so an empty string can only mean
    // Brotli failed.
    if (part.packed.empty()) throw std::runtime_error("packAsset: Brotli could not compress a part");
    result += part.packed;
  }
  return result;
}

}  // namespace tesmel::host
