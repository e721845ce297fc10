// Unpacking a gzip-compressed tar archive into a new folder, refusing every entry that
// could write outside it or make anything but files, folders and links inside it.
#pragma once

#include <filesystem>

#include "engine/core/result.h"

namespace tesmel::update {

// Creates `into` (which must not exist) and unpacks `archive` there. On any failure the
// folder is removed again and the error names the entry.
Status unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& into);

}  // namespace tesmel::update
