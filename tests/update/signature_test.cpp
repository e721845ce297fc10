/*
 * Tests update signature checking with key pairs made by the fixture, a public key parsed from a
 * setting string, and signatures passed as base64 text. Signatures by the release key must verify
 * in both signing modes. Every other signature, altered file or malformed input must be refused
 * with an error whose leading text tells the cases apart, and malformed public keys must not
 * parse.
 */
#include "engine/update/signature.h"

#include <gtest/gtest.h>

#include "tests/update/update_fixture.h"

namespace tesmel::update {
namespace {

using namespace tesmel::update::test;

class Signature : public ::testing::Test {
 protected:
  // Two key pairs are made so that a valid signature by a key other than the parsed one can be
  // tested.
  void SetUp() override {
    makeKeyPair(dir, "release");
    makeKeyPair(dir, "other");
    // A file of about 200 KB, so verification reads real data rather than a few bytes.
    file = dir.write("tesmel.tar.gz", std::string(200'000, 'x') + "the archive");
    auto parsed = parsePublicKey(publicKeySetting(dir, "release"));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    key = *parsed;
  }
  tesmel::test::TempDir dir;
  std::filesystem::path file;
  PublicKey key;
};

TEST_F(Signature, VerifiesWhatTheReleaseKeySigned) {
  struct Case { const char* name; std::string flags; };
  // Signing with no flags gives the default prehashed signature; -l gives the legacy form; the
  // parsed key must accept both.
  for (const Case& c : {Case{"prehashed (the default)", ""}, Case{"legacy", "-l"}}) {
    std::string signature = sign(dir, "release", file, c.flags);
    Status verified = verifySignature(key, file, signature);
    EXPECT_TRUE(verified.ok()) << c.name << ": " << verified.error();
  }
}

TEST_F(Signature, RefusesEverythingElse) {
  std::string good = sign(dir, "release", file);
  // The raw signature file that sign wrote beside the archive, used to build altered copies.
  std::string goodText = readText(dir / "tesmel.tar.gz.minisig");
  std::string byOther = sign(dir, "other", file);
  struct Case {
    const char* name;
    std::string signature;
    std::string fileText;  // empty: the file as signed
    const char* error;
  };
  const Case cases[] = {
      {"another key", byOther, "", "更新が別の鍵で署名されています"},
      {"altered file", good, "the archive, altered", "更新の署名がファイルと一致しません"},
      {"altered trusted comment", base64([&] {
         std::string t = goodText;
         t.replace(t.find("tesmel test"), 11, "tesmel TEST");
         return t;
       }()),
       "", "更新の署名の信頼済みコメントが一致しません"},
      {"truncated", base64(goodText.substr(0, goodText.size() / 2)), "", "更新の署名が"},
      {"not base64", "%%%", "", "更新の署名が base64 の文字列ではありません"},
      {"empty", "", "", "更新の署名が minisign の署名ではありません"},
  };
  for (const Case& c : cases) {
    std::filesystem::path target = file;
    // An altered file is written separately, so the signed file stays unchanged for the cases
    // after it.
    if (!c.fileText.empty()) target = dir.write("altered.tar.gz", c.fileText);
    Status verified = verifySignature(key, target, c.signature);
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_EQ(verified.error().substr(0, std::string(c.error).size()), c.error) << c.name << ": " << verified.error();
  }
}

// Each text fails at a different stage: empty, not base64, decodable but not a key, and a key
// whose line is too short.
TEST(UpdateKey, RefusesWhatIsNotAMinisignPublicKey) {
  for (const char* text : {"", "%%%", "aGVsbG8=" /* "hello" */,
                           "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldUdjhHeXFIU1ppTERRaQo=" /* key line too short */}) {
    EXPECT_FALSE(parsePublicKey(text).ok()) << text;
  }
}

}  // namespace
}  // namespace tesmel::update
