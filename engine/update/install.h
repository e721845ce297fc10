// The per-user install and its atomic replacement.
//
// Layout under the install root (by default $XDG_DATA_HOME/tesmel-app):
//   current            a symbolic link to versions/<version>, the one that runs
//   versions/<version> one unpacked release archive (bin/tesmel, share/...)
// A new version is unpacked beside the others and `current` is replaced by rename(2),
// so a crash at any moment leaves `current` naming a complete tree, old or new.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/core/result.h"

namespace tesmel::update {

struct Install {
  std::filesystem::path root;
};

// The per-user install that `executable` belongs to, or none for a system-wide
// install (a package) or a build tree: only a per-user install updates itself.
std::optional<Install> findInstall(const std::filesystem::path& executable);

// The executable that `current` names.
std::filesystem::path currentExecutable(const Install& install);

// Unpacks `archive` (already verified) as `version` and makes it current. The tree must
// hold bin/tesmel. On failure the current version is untouched.
Status installArchive(const Install& install, const std::filesystem::path& archive, std::string_view version);

// A fresh path for downloading an archive into, beside `versions` (which an installation
// clears); downloads an interrupted run left there are removed first.
std::filesystem::path freshDownloadPath(const Install& install);

// Removes versions other than the current one and unfinished unpackings.
void removeStaleVersions(const Install& install);

}  // namespace tesmel::update
