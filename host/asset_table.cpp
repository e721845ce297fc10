/*
 * Looks up embedded assets by path, turns their packed, Brotli-compressed bytes back into the
 * built file, and picks a content type from a path's extension. decompress first walks the part
 * headers to learn each part's compressed span, output offset and size. It then decodes all parts
 * in parallel straight into one preallocated string and reports the first damaged part in order.
 */
#include "host/asset_table.h"

#include <brotli/decode.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/parallel.h"
#include "host/pack/asset_pack.h"

namespace tesmel::host {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  // A linear scan: with duplicate paths the first entry wins.
  for (const EmbeddedAsset& entry : entries_) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

const EmbeddedAsset* AssetTable::resolve(std::string_view path) const {
  if (const EmbeddedAsset* own = find(path)) return own;
  return find(INDEX_PATH);
}

Result<std::string> decompress(const EmbeddedAsset& asset) {
  struct Part {
    std::span<const unsigned char> compressed;
    std::size_t at = 0;    // where its bytes go in the file
    std::size_t size = 0;  // its size as built
    bool decoded = false;
  };
  auto damaged = [&](const std::string& why) {
    return Error{"asset " + std::string(asset.path) + ": cannot decompress: " + why};
  };
  std::vector<Part> parts;
  std::size_t total = 0;
  // Each part is a PACK_HEADER_SIZE-byte header followed by its compressed bytes; an empty asset
  // yields no parts and an empty string.
  for (auto rest = asset.compressed; !rest.empty();) {
    auto number = [&] { return "part " + std::to_string(parts.size() + 1); };
    if (rest.size() < PACK_HEADER_SIZE) return damaged("the data ends inside the header of " + number());
    auto field = [&](std::size_t at) {
      std::size_t value = 0;
      // Little-endian: header bytes 10 00 01 00 read as 16 + 65536 = 65552.
      for (std::size_t i = 0; i < 4; ++i) value |= std::size_t{rest[at + i]} << (8 * i);
      return value;
    };
    std::size_t packed = field(0);
    std::size_t size = field(4);
    // Compared with what remains after the header, so that a length longer than the data is caught
    // before subspan is taken.
    if (packed > rest.size() - PACK_HEADER_SIZE) return damaged("the data ends inside " + number());
    if (size > PACK_PART_SIZE) return damaged(number() + " claims more bytes than a part holds");
    parts.push_back({rest.subspan(PACK_HEADER_SIZE, packed), total, size});
    total += parts.back().size;
    rest = rest.subspan(PACK_HEADER_SIZE + packed);
  }
  std::string out(total, '\0');
  // Parts write to disjoint ranges [at, at + size) of out, so the parallel decoders need no lock.
  // Brotli is given exactly the part's size as output room, and the part counts as decoded only if
  // it fills that room exactly.
  core::forEachPart(std::span(parts), [&out](Part& part) {
    std::size_t size = part.size;
    part.decoded = BrotliDecoderDecompress(part.compressed.size(), part.compressed.data(), &size,
                                           reinterpret_cast<std::uint8_t*>(out.data() + part.at)) ==
                       BROTLI_DECODER_RESULT_SUCCESS &&
                   size == part.size;
  });
  // Checked in order after every part has finished, so the error names the lowest-numbered damaged
  // part, e.g. "part 2 of 5 is damaged".
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].decoded) {
      return damaged("part " + std::to_string(i + 1) + " of " + std::to_string(parts.size()) + " is damaged");
    }
  }
  return out;
}

std::string_view contentType(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> TYPES[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  };
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // The extension counts only after the last slash: "/v1.2/readme" has none and gets
  // application/octet-stream, while "/Index.HTML" yields ".HTML".
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string_view extension = path.substr(dot);
    for (const auto& [known, type] : TYPES) {
      if (known.size() == extension.size() &&
          std::equal(known.begin(), known.end(), extension.begin(), [](char a, char b) {
            // Only the path's letters are lowered, which is enough because every key in TYPES is
            // lower case; ".HTML" matches ".html".
            return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
          })) {
        return type;
      }
    }
  }
  return "application/octet-stream";
}

}  // namespace tesmel::host
