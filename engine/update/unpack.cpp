#include "engine/update/unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <set>
#include <string>
#include <system_error>

namespace tesmel::update {
namespace {

namespace fs = std::filesystem;

struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// A relative path with no "." or ".." parts and no empty part.
bool isPlainRelative(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  fs::path p(path);
  for (const fs::path& part : p) {
    std::string s = part.string();
    if (s == ".." || s == "/") return false;
  }
  return true;
}

// A link at `entry` pointing at `target` stays inside the tree.
bool linkStaysInside(const std::string& entry, const std::string& target) {
  if (target.empty() || target.front() == '/') return false;
  int depth = 0;
  fs::path parent = fs::path(entry).parent_path();
  for (const fs::path& part : parent) {
    if (part != ".") ++depth;
  }
  for (const fs::path& part : fs::path(target)) {
    std::string s = part.string();
    if (s == "..") {
      if (--depth < 0) return false;
    } else if (s != "." && !s.empty()) {
      ++depth;
    }
  }
  return true;
}

// Whether `path` passes through one of the links the archive has made: writing there
// would land wherever the link points, not where the name says.
bool throughLink(const std::string& path, const std::set<std::string>& links) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (links.contains(path.substr(0, slash))) return true;
  }
  return false;
}

Status fail(const fs::path& into, const std::string& message) {
  std::error_code ignored;
  fs::remove_all(into, ignored);
  return Error::learner(ErrorKind::internal, message);
}

}  // namespace

Status unpackArchive(const fs::path& archivePath, const fs::path& into) {
  std::error_code error;
  if (!fs::create_directory(into, error) || error) {
    return Error::learner(ErrorKind::storage, "更新を展開する場所を作れません（" + into.string() + (error ? ": " + error.message() : ": 既にあります") + "）");
  }
  std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
    return fail(into, "更新のアーカイブを開けません（" + std::string(archive_error_string(reader.get())) + "）");
  }
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
  // Entries are written under `into` by absolute name, so libarchive's own symlink and
  // absolute-path guards would refuse every entry (or any install under a linked home);
  // the checks below do their work: plain relative names, links that stay inside, and
  // no entry written through a link the archive made.
  archive_write_disk_set_options(writer.get(),
                                 ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  std::set<std::string> links;
  int entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      return fail(into, "更新のアーカイブが壊れています（" + std::string(archive_error_string(reader.get())) + "）");
    }
    const char* rawName = archive_entry_pathname(entry);
    std::string name = rawName ? rawName : "";
    while (name.starts_with("./")) name.erase(0, 2);
    if (name.empty()) continue;  // the archive's own top folder "./"
    while (name.ends_with('/')) name.pop_back();
    if (!isPlainRelative(name) || throughLink(name, links)) {
      return fail(into, "更新のアーカイブに危険なパスがあります: " + name);
    }
    mode_t type = archive_entry_filetype(entry);
    if (const char* hardlink = archive_entry_hardlink(entry)) {
      std::string target = hardlink;
      while (target.starts_with("./")) target.erase(0, 2);
      if (!isPlainRelative(target) || throughLink(target, links)) {
        return fail(into, "更新のアーカイブに外を指すリンクがあります: " + name);
      }
      archive_entry_set_hardlink(entry, (into / target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !linkStaysInside(name, target)) {
        return fail(into, "更新のアーカイブに外を指すリンクがあります: " + name);
      }
      links.insert(name);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return fail(into, "更新のアーカイブに特殊ファイルがあります: " + name);
    }
    archive_entry_set_pathname(entry, (into / name).c_str());
    // Never set-user-id, set-group-id or sticky, whatever the archive says.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return fail(into, "更新を展開できません（" + name + ": " + std::string(archive_error_string(writer.get())) + "）");
    }
    if (type == AE_IFREG && archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        int read = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read != ARCHIVE_OK) {
          return fail(into, "更新のアーカイブが壊れています（" + name + ": " +
                                std::string(archive_error_string(reader.get())) + "）");
        }
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
          return fail(into, "更新を書き込めません（" + name + ": " + std::string(archive_error_string(writer.get())) + "）");
        }
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return fail(into, "更新を書き込めません（" + name + ": " + std::string(archive_error_string(writer.get())) + "）");
    }
    ++entries;
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return fail(into, "更新の展開を終えられません（" + std::string(archive_error_string(writer.get())) + "）");
  }
  if (entries == 0) return fail(into, "更新のアーカイブが空です");
  return success();
}

}  // namespace tesmel::update
