/*
 * Finds the per-user install from the running executable's path and switches it to a new version.
 * installArchive checks the version, clears stale trees and unpacks into a randomly named
 * .incoming- folder under versions. It then checks for an executable bin/tesmel, flushes the tree
 * and renames it to versions/<version>. Finally it points current at the new tree by renaming a
 * freshly made symlink over it. Each rename is followed by an fsync of its folder, so the disk
 * sees the steps in this order.
 */
#include "engine/update/install.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <system_error>

#include "engine/update/unpack.h"
#include "engine/update/version.h"

namespace tesmel::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view INCOMING_PREFIX = ".incoming-";
constexpr std::string_view DOWNLOAD_PREFIX = ".download-";

// Twelve characters, each drawn by std::random_device from the 36 digits and lowercase letters.
std::string randomSuffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 35);
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += "0123456789abcdefghijklmnopqrstuvwxyz"[digit(device)];
  return suffix;
}

// Makes a rename or a new link in `folder` durable before the next step relies on it.
void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is skipped without an error, and fsync's result is not checked.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Flushes every file of a freshly unpacked tree, so that the tree `current` will name is
// on disk before the link moves to it.
void syncTree(const fs::path& tree) {
  std::error_code error;
  // Iteration stops at the first error; sub-folders are opened and flushed like files, since open
  // with O_RDONLY accepts a directory.
  for (auto it = fs::recursive_directory_iterator(tree, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Symbolic links are skipped, since opening one would flush whatever it points at instead.
    if (it->is_symlink(error)) continue;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
  syncFolder(tree);
}

}  // namespace

std::optional<Install> findInstall(const fs::path& executable) {
  // <root>/versions/<version>/bin/tesmel, with <root>/current naming that version.
  fs::path versionDir = executable.parent_path().parent_path();
  fs::path root = versionDir.parent_path().parent_path();
  // Example: .../tesmel-app/versions/1.2.0/bin/tesmel gives versionDir .../versions/1.2.0 and root
  // .../tesmel-app; a path without bin and versions in those places, as in a build tree, yields
  // none.
  if (executable.parent_path().filename() != "bin" || versionDir.parent_path().filename() != "versions") {
    return std::nullopt;
  }
  std::error_code error;
  fs::path current = root / "current";
  if (!fs::is_symlink(fs::symlink_status(current, error))) return std::nullopt;
  // current must resolve to the very folder this executable runs from, so an older version still
  // running after an update finds no install; an error from canonical or equivalent also yields
  // none.
  if (!fs::equivalent(fs::canonical(current, error), versionDir, error) || error) return std::nullopt;
  return Install{root};
}

fs::path freshDownloadPath(const Install& install) {
  std::error_code ignored;
  // Leftover .download-* entries in the root are removed; fs::remove deletes files and empty
  // folders only, and every error is ignored.
  for (const auto& entry : fs::directory_iterator(install.root, ignored)) {
    if (entry.path().filename().string().starts_with(DOWNLOAD_PREFIX)) fs::remove(entry.path(), ignored);
  }
  // The download lives in the root, not under versions, so removeStaleVersions never touches it.
  return install.root / (std::string(DOWNLOAD_PREFIX) + randomSuffix());
}

fs::path currentExecutable(const Install& install) { return install.root / "current" / "bin" / "tesmel"; }

void removeStaleVersions(const Install& install) {
  std::error_code error;
  fs::path versions = install.root / "versions";
  fs::path current = fs::canonical(install.root / "current", error);
  if (error) return;  // without a current version nothing is known to be stale
  // Everything in versions that is not the current tree goes, .incoming- folders included; an
  // entry whose equivalence check reports an error counts as not current and is removed too.
  for (const auto& entry : fs::directory_iterator(versions, error)) {
    std::error_code ignored;
    if (!fs::equivalent(entry.path(), current, ignored)) fs::remove_all(entry.path(), ignored);
  }
}

Status installArchive(const Install& install, const fs::path& archive, std::string_view version) {
  // The version names a folder: only a strict semantic version may, so nothing in the
  // manifest can steer the path.
  if (!parseVersion(version)) return Error::learner(ErrorKind::internal, "更新の版番号が正しくありません");
  fs::path versions = install.root / "versions";
  // Cleared first, so no tree from an interrupted unpacking lingers beside the new one.
  removeStaleVersions(install);

  fs::path incoming = versions / (std::string(INCOMING_PREFIX) + randomSuffix());
  if (Status unpacked = unpackArchive(archive, incoming); !unpacked) return unpacked;
  std::error_code error;
  fs::path executable = incoming / "bin" / "tesmel";
  auto status = fs::status(executable, error);
  // fs::status follows links, so bin/tesmel may be a link to an executable file inside the tree;
  // only the owner's execute bit is required.
  if (error || !fs::is_regular_file(status) || (status.permissions() & fs::perms::owner_exec) == fs::perms::none) {
    fs::remove_all(incoming, error);
    return Error::learner(ErrorKind::internal, "更新のアーカイブに bin/tesmel がありません");
  }
  // Flushed before the rename, so that versions/<version> never names a tree whose files have not
  // reached disk.
  syncTree(incoming);

  fs::path target = versions / std::string(version);
  // rename(2) refuses to replace a non-empty folder, so installing the version that is already
  // current fails here and leaves it in place.
  fs::rename(incoming, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove_all(incoming, ignored);
    return Error::learner(ErrorKind::storage, "新しい版を置けません（" + error.message() + "）");
  }
  syncFolder(versions);

  // The link is made under a temporary name and then renamed over current, which replaces it in
  // one step; a link that an earlier failed attempt left is removed first.
  fs::path link = install.root / (std::string(INCOMING_PREFIX) + "current");
  fs::remove(link, error);
  fs::create_symlink(fs::path("versions") / std::string(version), link, error);
  if (!error) fs::rename(link, install.root / "current", error);
  if (error) {
    std::error_code ignored;
    fs::remove(link, ignored);
    // The new version folder is removed on failure; current still names the old tree.
    fs::remove_all(target, ignored);
    return Error::learner(ErrorKind::storage, "新しい版に切り替えられません（" + error.message() + "）");
  }
  syncFolder(install.root);
  // Run again now that current names the new tree, so that the previous version is removed.
  removeStaleVersions(install);
  return success();
}

}  // namespace tesmel::update
