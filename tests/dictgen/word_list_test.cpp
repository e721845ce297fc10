#include "tools/dictgen/word_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/dictgen/sources_fixture.h"

namespace tesmel::tool {
namespace {

class WordListTest : public testing::MiniWordNetTest {
 protected:

  static std::vector<std::string> ids(const std::vector<Candidate>& list) {
    std::vector<std::string> out;
    for (const Candidate& c : list) out.push_back(c.id);
    return out;
  }
};

TEST_F(WordListTest, KeepsLemmasOnly) {
  const test::TempDir dir;
  testing::writeText(dir / "english-words.10", "cat\ncats\nman\nmen\nwatch\nwatching\nbig\nbigger\nX-ray\nit's\nb\na\ndon\n");
  testing::writeText(dir / "american-words.10", "o'clock\n");
  Result<std::vector<Candidate>> list = readCandidates(dir.path().string(), {10}, *wordnet);
  ASSERT_TRUE(list.ok()) << list.error();
  std::vector<std::string> got = ids(*list);
  for (const char* kept : {"cat", "man", "watch", "big", "a", "o'clock", "May", "Sunday", "I"}) {
    EXPECT_NE(std::find(got.begin(), got.end(), kept), got.end()) << kept;
  }
  // Inflected forms, single letters, capitalised words, possessives and contraction pieces go.
  for (const char* dropped : {"cats", "men", "watching", "bigger", "X-ray", "it's", "b", "don"}) {
    EXPECT_EQ(std::find(got.begin(), got.end(), dropped), got.end()) << dropped;
  }
}

TEST_F(WordListTest, MissingGradeFileIsNamed) {
  const test::TempDir dir;
  Result<std::vector<Candidate>> list = readCandidates(dir.path().string(), {10}, *wordnet);
  ASSERT_FALSE(list.ok());
  EXPECT_NE(list.error().find("english-words.10"), std::string::npos);
}

TEST_F(WordListTest, CorpusCountsOfInflectionsGoToTheLemma) {
  std::vector<Candidate> list = {{"big", 10, 0, 40}, {"cat", 10, 0, 5}, {"man", 10, 0, 50}, {"watch", 10, 0, 52}};
  const test::TempDir dir;
  testing::writeText(dir / "f.json",
                     R"([{"word":"cats","count":50},{"word":"cat","count":10},{"word":"men","count":40},)"
                     R"({"word":"man","count":5},{"word":"watched","count":30},{"word":"zebra","count":99}])");
  ASSERT_TRUE(addFrequencies(list, (dir / "f.json").string(), *wordnet).ok());
  rankCandidates(list);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"cat", "man", "watch", "big"}));
  EXPECT_EQ(list[0].frequency, 60);
  EXPECT_EQ(list[1].frequency, 45);

  testing::writeText(dir / "bad.json", R"({"word":"cat"})");
  Status bad = addFrequencies(list, (dir / "bad.json").string(), *wordnet);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("bad.json"), std::string::npos);
}

TEST_F(WordListTest, WithoutCorpusGradeThenWordNetTags) {
  std::vector<Candidate> list = {{"cat", 20, 0, 5}, {"big", 10, 0, 40}, {"man", 10, 0, 50}, {"ant", 20, 0, 5}};
  rankCandidates(list);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"man", "big", "ant", "cat"}));
}

}  // namespace
}  // namespace tesmel::tool
