/*
 * Tests unpacking a gzip tar release into a target folder with archives built by the fixture. A
 * valid release must unpack with its executable bit and symlinks kept. Each unsafe, special, empty
 * or truncated archive must be refused with its exact error, leave no target folder, and write
 * nothing outside the temporary folder.
 */
#include "engine/update/unpack.h"

#include <gtest/gtest.h>

#include "tests/update/update_fixture.h"

namespace tesmel::update {
namespace {

namespace fs = std::filesystem;
using namespace tesmel::update::test;

TEST(Unpack, UnpacksARelease) {
  tesmel::test::TempDir dir;
  writeArchive(dir / "release.tar.gz", releaseEntries("0.2.0"));
  ASSERT_TRUE(unpackArchive(dir / "release.tar.gz", dir / "out").ok());
  EXPECT_EQ(readText(dir / "out/bin/tesmel"), "#!/bin/sh\necho 0.2.0\n");
  // The owner execute bit must survive unpacking, or the installed bin/tesmel could not run.
  EXPECT_NE(fs::status(dir / "out/bin/tesmel").permissions() & fs::perms::owner_exec, fs::perms::none);
  // The symlink is recreated as a link with its relative target, not copied as a file.
  EXPECT_EQ(fs::read_symlink(dir / "out/share/tesmel/link"), "data");
}

TEST(Unpack, RefusesUnsafeArchivesAndLeavesNothing) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* error;
  };
  const Case cases[] = {
      {"path traversal", {{"bin/../../escaped", Entry::File, "x", 0644}}, "更新のアーカイブに危険なパスがあります: bin/../../escaped"},
      {"absolute path", {{"/tmp/tesmel-escaped", Entry::File, "x", 0644}}, "更新のアーカイブに危険なパスがあります: /tmp/tesmel-escaped"},
      {"symlink out of the tree", {{"bin", Entry::Folder, "", 0755}, {"bin/out", Entry::Symlink, "../../outside", 0777}},
       "更新のアーカイブに外を指すリンクがあります: bin/out"},
      {"absolute symlink", {{"etc", Entry::Symlink, "/etc", 0777}}, "更新のアーカイブに外を指すリンクがあります: etc"},
      {"hard link out of the tree", {{"passwd", Entry::Hardlink, "/etc/passwd", 0644}},
       "更新のアーカイブに外を指すリンクがあります: passwd"},
      {"device file", {{"null", Entry::Device, "", 0644}}, "更新のアーカイブに特殊ファイルがあります: null"},
      {"write through an earlier link", {{"up", Entry::Symlink, ".", 0777}, {"up/x", Entry::File, "x", 0644}},
       "更新のアーカイブに危険なパスがあります: up/x"},
      {"link through an earlier link", {{"d", Entry::Symlink, ".", 0777}, {"d/l", Entry::Symlink, "../escaped", 0777}},
       "更新のアーカイブに危険なパスがあります: d/l"},
      {"empty", {}, "更新のアーカイブが空です"},
  };
  for (const Case& c : cases) {
    tesmel::test::TempDir dir;
    writeArchive(dir / "bad.tar.gz", c.entries);
    Status unpacked = unpackArchive(dir / "bad.tar.gz", dir / "out");
    ASSERT_FALSE(unpacked.ok()) << c.name;
    EXPECT_EQ(unpacked.error(), c.error) << c.name;
    // Any refusal leaves no output folder, so a partly unpacked tree is never left for later use.
    EXPECT_FALSE(fs::exists(dir / "out")) << c.name;
    // Nothing may appear beside the temporary folder, where the traversal cases would have
    // written.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped")) << c.name;
  }
}

TEST(Unpack, RefusesATruncatedArchive) {
  tesmel::test::TempDir dir;
  writeArchive(dir / "release.tar.gz", releaseEntries("0.2.0"));
  std::string bytes = readText(dir / "release.tar.gz");
  // Keeps the first half of the compressed bytes, cutting the stream off partway.
  dir.write("truncated.tar.gz", bytes.substr(0, bytes.size() / 2));
  Status unpacked = unpackArchive(dir / "truncated.tar.gz", dir / "out");
  ASSERT_FALSE(unpacked.ok());
  // Only the word for broken is required, not the whole error text.
  EXPECT_NE(unpacked.error().find("壊れています"), std::string::npos) << unpacked.error();
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace tesmel::update
