#include "host/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

namespace tesmel::host {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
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
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return Error{"asset " + std::string(asset.path) + ": out of memory"};
  std::string out;
  out.reserve(asset.compressed.size() * 4);
  std::size_t availableIn = asset.compressed.size();
  const std::uint8_t* nextIn = asset.compressed.data();
  std::array<std::uint8_t, 1 << 16> chunk;
  for (;;) {
    std::size_t availableOut = chunk.size();
    std::uint8_t* nextOut = chunk.data();
    auto state = BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - availableOut);
    if (state == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    std::string why = state == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT
                          ? "the compressed data ends early"
                          : BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()));
    return Error{"asset " + std::string(asset.path) + ": cannot decompress: " + why};
  }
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
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string_view extension = path.substr(dot);
    for (const auto& [known, type] : TYPES) {
      if (known.size() == extension.size() &&
          std::equal(known.begin(), known.end(), extension.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
          })) {
        return type;
      }
    }
  }
  return "application/octet-stream";
}

}  // namespace tesmel::host
