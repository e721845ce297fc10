// Packing a file for the asset table: cut into parts of at most PACK_PART_SIZE bytes, each
// Brotli-compressed on its own, so that a large file (the dictionary) decodes on several
// cores at start. The layout, per part: its compressed size and its size as built (4 bytes
// each, little-endian), then the compressed bytes. The parts joined are the file; an empty
// file has no parts. host/asset_table.cpp reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tesmel::host {

inline constexpr std::size_t PACK_PART_SIZE = std::size_t{1} << 20;
inline constexpr std::size_t PACK_HEADER_SIZE = 8;

// `bytes` packed at Brotli's best compression, the parts compressed on several cores.
// `partSize` (at most PACK_PART_SIZE) is smaller only in tests.
std::string packAsset(std::string_view bytes, std::size_t partSize = PACK_PART_SIZE);

}  // namespace tesmel::host
