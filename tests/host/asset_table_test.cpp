/*
 * Tests the table of assets built into the host and their decompression. Some tests look up the
 * embedded dictionary, index page, notice and pictures and compare them with files from the build
 * and source folders. Others pack sample text with packAsset and check that decompress returns it
 * unchanged, or reports damage by part number. Lookups go through find for exact paths and
 * resolve, which falls back to the index page. The tests also check content types by file
 * extension.
 */
#include "host/asset_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/words.h"
#include "host/pack/asset_pack.h"

namespace tesmel::host {
namespace {

// Reads the whole file as bytes. An unreadable file gives an empty string, which the callers catch
// with their emptiness checks.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file the build embedded as /words.json.
std::string embeddedDictionaryPath() {
  // TESMEL_BUILD_DIR must be set. The file it points to holds the dictionary's path followed by a
  // newline, which is trimmed off.
  std::string line = readFile(std::string(std::getenv("TESMEL_BUILD_DIR")) + "/host/embedded-dictionary.txt");
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

TEST(AssetTable, WordsJsonIsTheDictionaryExactlyAsBuilt) {
  AssetTable table(embeddedAssets());
  const EmbeddedAsset* words = table.find("/words.json");
  ASSERT_NE(words, nullptr);
  auto bytes = decompress(*words);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const std::string expected = readFile(embeddedDictionaryPath());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(*bytes, expected);
  // The stored form must be smaller than the original, so the asset really is compressed.
  EXPECT_LT(words->compressed.size(), expected.size());
  auto dictionary = core::WordStore::parse(*bytes);
  ASSERT_TRUE(dictionary.ok()) << dictionary.error();
  EXPECT_FALSE(dictionary->all().empty());
}

TEST(AssetTable, IndexPageIsTheJapaneseTesmelDocument) {
  AssetTable table(embeddedAssets());
  const EmbeddedAsset* index = table.find(INDEX_PATH);
  ASSERT_NE(index, nullptr);
  auto page = decompress(*index);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_NE(page->find("<html lang=\"ja\">"), std::string::npos);
  EXPECT_NE(page->find("<title>Tesmel</title>"), std::string::npos);
  EXPECT_NE(page->find("辞書を読み込んでいます…"), std::string::npos);
}

TEST(AssetTable, NoticeIsTheDataSourcesFileAsShipped) {
  const EmbeddedAsset* notice = AssetTable(embeddedAssets()).find("/NOTICE.txt");
  ASSERT_NE(notice, nullptr);
  auto bytes = decompress(*notice);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  // TESMEL_SOURCE_DIR must be set; the notice must match data/NOTICE byte for byte.
  EXPECT_EQ(*bytes, readFile(std::string(std::getenv("TESMEL_SOURCE_DIR")) + "/data/NOTICE"));
}

// Each empty-state picture is embedded as a 540 × 540 PNG with an alpha channel.
TEST(AssetTable, EmptyStatePicturesAreTransparentSquarePngs) {
  AssetTable table(embeddedAssets());
  for (const char* path : {"/assets/empty_all_done.png", "/assets/empty_all_done-dark.png", "/assets/empty_stats.png",
                           "/assets/empty_stats-dark.png"}) {
    const EmbeddedAsset* picture = table.find(path);
    ASSERT_NE(picture, nullptr) << path;
    auto bytes = decompress(*picture);
    ASSERT_TRUE(bytes.ok()) << path << ": " << bytes.error();
    // More than 26 bytes guarantees that the signature and the IHDR fields read below are all in
    // range.
    ASSERT_GT(bytes->size(), 26u) << path;
    EXPECT_EQ(bytes->substr(0, 8), "\x89PNG\r\n\x1a\n") << path;
    auto bigEndian = [&](std::size_t at) {
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>((*bytes)[at + i]);
      return value;
    };
    // The 8-byte signature is followed by the IHDR chunk's 4-byte length and 4-byte type, which
    // puts width at byte 16, height at 20 and colour type at 25.
    EXPECT_EQ(bigEndian(16), 540u) << path;  // IHDR width
    EXPECT_EQ(bigEndian(20), 540u) << path;  // IHDR height
    EXPECT_EQ((*bytes)[25], 6) << path;      // colour type 6: RGB with alpha
  }
}

TEST(AssetTable, UnknownPathsAreAnsweredWithIndexHtml) {
  AssetTable table(embeddedAssets());
  const EmbeddedAsset* index = table.find(INDEX_PATH);
  for (const char* path : {"/stats", "/", "", "/words.json/", "/WORDS.JSON", "/../words.json", "/assets/missing.js"}) {
    // Resolve does not change case or collapse dot segments, so every one of these misses and
    // falls back to the index.
    EXPECT_EQ(table.resolve(path), index) << path;
  }
  EXPECT_EQ(table.resolve("/words.json")->path, "/words.json");
}

TEST(AssetTable, ATableWithoutIndexResolvesUnknownPathsToNothing) {
  // An empty span stands for a zero-byte file, and it must decompress to the empty string.
  const EmbeddedAsset entries[] = {{"/words.json", {}}};  // an empty file has no parts
  AssetTable table(entries);
  EXPECT_EQ(table.resolve("/stats"), nullptr);
  auto bytes = decompress(entries[0]);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, "");
}

TEST(AssetTable, DamagedDataIsAnErrorNamingTheAsset) {
  const EmbeddedAsset* words = AssetTable(embeddedAssets()).find("/words.json");
  ASSERT_NE(words, nullptr);
  // Keeping only the first half of the compressed bytes makes the data end early, and the error
  // must name the asset's path.
  const EmbeddedAsset truncated{"/words.json", words->compressed.first(words->compressed.size() / 2)};
  auto cut = decompress(truncated);
  ASSERT_FALSE(cut.ok());
  EXPECT_NE(cut.error().find("/words.json"), std::string::npos) << cut.error();
  static const unsigned char GARBAGE[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(decompress({"/x", GARBAGE}).ok());
}

// Views the string's bytes without copying, so the string must outlive the span.
std::span<const unsigned char> bytesOf(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Text that compresses a little, so that parts differ and sizes are not trivial.
std::string sampleText(std::size_t size) {
  std::string text;
  // Multiplying by 7919 modulo 10007 scatters the ids so the records vary. The final resize may
  // cut a record in the middle to reach the exact size.
  for (std::size_t i = 0; text.size() < size; ++i) text += "{\"id\":\"w" + std::to_string(i * 7919 % 10007) + "\"},";
  text.resize(size);
  return text;
}

TEST(AssetTable, PackedFilesComeBackExactlyWhateverTheirParts) {
  struct Case {
    std::size_t size;
    std::size_t partSize;
  };
  // The sizes cover empty, one byte, exactly one part, one byte over, many small parts, the real
  // part size, and two full parts plus 5 bytes.
  const Case cases[] = {{0, 64}, {1, 64}, {64, 64}, {65, 64}, {1000, 64}, {300000, PACK_PART_SIZE},
                        {PACK_PART_SIZE * 2 + 5, PACK_PART_SIZE}};
  for (const Case& c : cases) {
    const std::string text = sampleText(c.size);
    const std::string packed = packAsset(text, c.partSize);
    auto bytes = decompress({"/words.json", bytesOf(packed)});
    ASSERT_TRUE(bytes.ok()) << c.size << " in parts of " << c.partSize << ": " << bytes.error();
    EXPECT_EQ(*bytes, text) << c.size << " in parts of " << c.partSize;
  }
}

TEST(AssetTable, DamageIsReportedWithThePartItIsIn) {
  const std::string packed = packAsset(sampleText(3000), 1000);  // three parts
  auto partStart = [&](std::size_t index) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < index; ++i) {
      // Each part begins with a PACK_HEADER_SIZE header whose first two bytes give the part's
      // stored length, little-endian. Skipping header plus length therefore lands on the next
      // part.
      at += PACK_HEADER_SIZE + (static_cast<unsigned char>(packed[at]) | static_cast<unsigned char>(packed[at + 1]) << 8);
    }
    return at;
  };
  struct Case {
    const char* what;
    std::string data;
    const char* error;
  };
  std::string flipped = packed;
  // Byte 3 of part 2's stored data is flipped, so its check fails without changing any size.
  flipped[partStart(1) + PACK_HEADER_SIZE + 3] ^= 0x55;
  std::string shorter = packed;
  shorter[partStart(2) + 4] = static_cast<char>(shorter[partStart(2) + 4] - 1);  // claims one byte less
  std::string huge = packed;
  // Setting header byte 7 of the first part to 0x7f makes its claimed size exceed what a part can
  // hold.
  huge[partStart(0) + 7] = 0x7f;  // claims far more than a part holds
  const Case cases[] = {
      {"a byte changed in the second part", flipped, "part 2 of 3 is damaged"},
      {"the third part's size one short", shorter, "part 3 of 3 is damaged"},
      {"a size beyond any part", huge, "part 1 claims more bytes than a part holds"},
      {"cut inside the third part", packed.substr(0, packed.size() - 1), "the data ends inside part 3"},
      {"cut inside a header", packed.substr(0, partStart(2) + 3), "the data ends inside the header of part 3"},
  };
  for (const Case& c : cases) {
    auto bytes = decompress({"/relations.json", bytesOf(c.data)});
    ASSERT_FALSE(bytes.ok()) << c.what;
    // Every error reads "asset <path>: cannot decompress: " followed by the reason, with parts
    // numbered from 1.
    EXPECT_EQ(bytes.error(), std::string("asset /relations.json: cannot decompress: ") + c.error) << c.what;
  }
}

TEST(AssetTable, ContentTypesFollowTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-BDazvg3t.js", "text/javascript; charset=utf-8"},
      {"/assets/index-BDazvg3t.css", "text/css; charset=utf-8"},
      {"/words.json", "application/json; charset=utf-8"},
      {"/pron/pron_alive.mp3", "audio/mpeg"},
      {"/icons/icon.PNG", "image/png"},
      {"/assets/empty_stats-dark-DtWcjEPL.png", "image/png"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  // Matching on the extension ignores case, and only the last path segment counts, so
  // "/dir.d/file" has no extension.
  for (const Case& c : cases) EXPECT_EQ(contentType(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace tesmel::host
