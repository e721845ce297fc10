// Keys, signatures and archives made by the real minisign and tar commands, for the
// update tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/paths.h"

namespace tesmel::update::test {

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string base64(const std::string& bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], ALPHABET[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned n = (unsigned char)bytes[i] << 16;
    out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], '='};
  }
  return out;
}

// Runs a shell command line made of test-controlled paths; fails the test on a non-zero exit.
inline void run(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A minisign key pair without a password in `dir`, named `name`.pub and `name`.key.
inline void makeKeyPair(const tesmel::test::TempDir& dir, const std::string& name) {
  run("minisign -G -W -p '" + (dir / (name + ".pub")).string() + "' -s '" + (dir / (name + ".key")).string() +
      "' >/dev/null");
}

// The key in the form of the build setting: base64 of the public-key file.
inline std::string publicKeySetting(const tesmel::test::TempDir& dir, const std::string& name) {
  return base64(readText(dir / (name + ".pub")));
}

// Signs `file` with key `name` ("-l" in `flags` for the legacy form) and returns the
// signature in the manifest's form: base64 of the signature file.
inline std::string sign(const tesmel::test::TempDir& dir, const std::string& name, const std::filesystem::path& file,
                        const std::string& flags = "") {
  std::filesystem::path signature = file.string() + ".minisig";
  run("minisign -S -q " + flags + " -s '" + (dir / (name + ".key")).string() + "' -m '" + file.string() +
      "' -x '" + signature.string() + "' -t 'tesmel test' </dev/null >/dev/null");
  return base64(readText(signature));
}

}  // namespace tesmel::update::test

#include <archive.h>
#include <archive_entry.h>

#include <vector>

namespace tesmel::update::test {

// One entry of a test archive: a file with text, a folder, a link or a device.
struct Entry {
  std::string path;
  enum Kind { File, Folder, Symlink, Hardlink, Device } kind = File;
  std::string content;  // the file's text, or the link's target
  int mode = 0644;
};

// Writes a gzip-compressed tar archive holding `entries`, in order, exactly as given.
inline void writeArchive(const std::filesystem::path& file, const std::vector<Entry>& entries) {
  archive* out = archive_write_new();
  archive_write_add_filter_gzip(out);
  archive_write_set_format_pax_restricted(out);
  ASSERT_EQ(archive_write_open_filename(out, file.c_str()), ARCHIVE_OK);
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
    switch (e.kind) {
      case Entry::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case Entry::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case Entry::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case Entry::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case Entry::Device:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, 0x0103);
        break;
    }
    archive_write_header(out, entry);
    if (e.kind == Entry::File) archive_write_data(out, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
}

// The files of a release whose bin/tesmel prints `version`.
inline std::vector<Entry> releaseEntries(const std::string& version) {
  return {{"bin", Entry::Folder, "", 0755},
          {"bin/tesmel", Entry::File, "#!/bin/sh\necho " + version + "\n", 0755},
          {"share", Entry::Folder, "", 0755},
          {"share/tesmel", Entry::Folder, "", 0755},
          {"share/tesmel/data", Entry::File, std::string(300'000, 'd'), 0644},
          {"share/tesmel/link", Entry::Symlink, "data", 0777}};
}

}  // namespace tesmel::update::test
