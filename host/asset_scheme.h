// Serves the asset table to the web view under the application's own scheme, so that the
// screens run at a secure origin of their own ("tesmel://app") with a content-security
// policy that admits nothing from outside it.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "host/asset_table.h"

namespace tesmel::host {

inline constexpr const char* ASSET_SCHEME = "tesmel";
inline constexpr const char* START_URI = "tesmel://app/index.html";

// The policy sent with every page: only the application's origin; data: images and inline
// styles; recordings may play from Blob URLs, the only way this web view plays them.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "media-src 'self' blob:; connect-src 'self'";

// Registers the scheme on `context` as secure and CORS-enabled. Each request is answered
// from `assets` (which must outlive the context), decompressed off the main thread.
void registerAssetScheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace tesmel::host
