// The screens and data files, embedded in the executable Brotli-compressed, looked up by
// their path in the application's origin ("/index.html", "/words.json").
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace tesmel::host {

struct EmbeddedAsset {
  std::string_view path;            // with a leading "/"
  std::span<const unsigned char> compressed;
};

// The table the build generated from the built screens and the data files.
std::span<const EmbeddedAsset> embeddedAssets();

inline constexpr std::string_view INDEX_PATH = "/index.html";

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> entries) : entries_(entries) {}

  // The entry with exactly this path, or null.
  const EmbeddedAsset* find(std::string_view path) const;
  // The entry that answers a request for `path`: its own, or index.html for any path not
  // in the table, so that every route of the screens loads the application. Null only
  // when the table has no index.html.
  const EmbeddedAsset* resolve(std::string_view path) const;

 private:
  std::span<const EmbeddedAsset> entries_;
};

// The asset's bytes as built, its parts (pack/asset_pack.h) decoded on several cores.
// Fails, naming the asset and the part, when the data is cut short or damaged.
Result<std::string> decompress(const EmbeddedAsset& asset);

// The content type served for a path, chosen by its extension.
std::string_view contentType(std::string_view path);

}  // namespace tesmel::host
