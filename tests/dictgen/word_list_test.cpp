/*
 * Tests the dictionary generator's word-list steps against the small WordNet that MiniWordNetTest
 * provides as `wordnet`. Some tests write grade files or corpus JSON into a temporary folder and
 * read them back; others build Candidate lists directly. The steps covered are reading candidates,
 * adding corpus frequencies, ranking, reading names, deciding inflections, pairing American and
 * British spellings, and giving exclusion reasons. Several tests chain addFrequencies into
 * rankCandidates, and the ranked order depends on the frequencies being filled in first.
 */
#include "tools/dictgen/word_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/dictgen/sources_fixture.h"

namespace tesmel::tool {
namespace {

// Fixture that adds only an id-extracting helper to the fixture that loads the mini WordNet.
class WordListTest : public testing::MiniWordNetTest {
 protected:

  // Keeps the list's order, so a test can check ranking as well as membership with one vector
  // comparison.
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
  // The folder is empty, so the very first grade file is missing and the error has to name it.
  Result<std::vector<Candidate>> list = readCandidates(dir.path().string(), {10}, *wordnet);
  ASSERT_FALSE(list.ok());
  EXPECT_NE(list.error().find("english-words.10"), std::string::npos);
}

TEST_F(WordListTest, CorpusCountsOfInflectionsGoToTheLemma) {
  // Worked trace: cat gets cats 50 + cat 10 = 60 and man gets men 40 + man 5 = 45. Watch gets
  // watched 30, big gets nothing, and zebra is not a candidate so it is ignored. Ranking then
  // gives cat, man, watch, big.
  std::vector<Candidate> list = {{"big", 10, 0, 40}, {"cat", 10, 0, 5}, {"man", 10, 0, 50}, {"watch", 10, 0, 52}};
  const test::TempDir dir;
  testing::writeText(dir / "f.json",
                     R"([{"word":"cats","count":50},{"word":"cat","count":10},{"word":"men","count":40},)"
                     R"({"word":"man","count":5},{"word":"watched","count":30},{"word":"zebra","count":99}])");
  Result<CorpusCounts> corpus = readCorpus((dir / "f.json").string());
  ASSERT_TRUE(corpus.ok()) << corpus.error();
  addFrequencies(list, *corpus, *wordnet);
  rankCandidates(list);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"cat", "man", "watch", "big"}));
  EXPECT_EQ(list[0].frequency, 60);
  EXPECT_EQ(list[1].frequency, 45);

  // A single top-level object rather than an array of entries is refused, and the error names the
  // file it came from.
  testing::writeText(dir / "bad.json", R"({"word":"cat"})");
  Result<CorpusCounts> bad = readCorpus((dir / "bad.json").string());
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("bad.json"), std::string::npos);
}

TEST_F(WordListTest, NamesCountOnlyAShareForTheWord) {
  // The corpus spells Nick capitalised: mostly the name. watch stays whole.
  std::vector<Candidate> list = {{"nick", 10, 0, 1}, {"watch", 10, 0, 52}};
  CorpusCounts corpus = {{"Nick", 1000}, {"watch", 100}};
  // Nick is in the names set, so "nick" receives only NAME_SHARE of the 1000. Watch is not a name
  // and keeps its whole 100.
  addFrequencies(list, corpus, *wordnet, {"Nick"});
  EXPECT_EQ(list[0].frequency, 1000 * NAME_SHARE);
  EXPECT_EQ(list[1].frequency, 100);

  const test::TempDir dir;
  testing::writeText(dir / "english-proper-names.50", "Nick\nbob\n");
  // Capitalised-word lists: a surname, and an institution whose lower-case word WordNet tags.
  testing::writeText(dir / "english-upper.50", "Smith\nWatch\n");
  // bob is dropped because it is lower case, and Watch is dropped because WordNet tags "watch".
  // Smith survives from the capitalised-word list.
  std::set<std::string> names = readNames(dir.path().string(), *wordnet);
  EXPECT_EQ(names, (std::set<std::string>{"Nick", "Smith"}));
}

TEST_F(WordListTest, FormsTheCorpusUsesFarMoreThanTheirBaseAreWords) {
  // Every form under test and its base are present in the pool.
  std::map<std::string, int, std::less<>> pool = {{"man", 10}, {"men", 10}, {"watch", 10}, {"watching", 10},
                                                  {"glass", 10}, {"glasses", 10}, {"bore", 10}, {"bored", 10}};
  struct Case {
    const char* form;
    CorpusCounts corpus;
    bool inflection;
  };
  // The ratio needed differs by kind: 250 against 100 makes bored a word but leaves glasses an
  // inflection, which needs the 3:1 of 300 against 100.
  const Case cases[] = {
      {"men", {{"men", 300}, {"man", 100}}, true},           // an irregular form, whatever the counts
      {"watching", {{"watching", 900}, {"watch", 100}}, true},  // no WordNet lemma
      {"men", {}, true},
      {"glasses", {{"glasses", 300}, {"glass", 100}}, false},  // a tagged lemma the corpus prefers
      {"glasses", {{"glasses", 250}, {"glass", 100}}, true},   // not three times as common
      {"bored", {{"bored", 250}, {"bore", 100}}, false},       // an adjective twice as common as its verb
      {"bored", {{"bored", 150}, {"bore", 100}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(isInflection(c.form, pool, *wordnet, c.corpus), c.inflection) << c.form;
}

TEST_F(WordListTest, BritishSpellingsOfAmericanWords) {
  const test::TempDir dir;
  testing::writeText(dir / "american-words.10", "neighbor\ncenter\norganize\nmeter\nfor\n");
  // meter and metre are both American; "four" is no spelling of "for".
  testing::writeText(dir / "british-words.10", "neighbour\ncentre\norganise\nmetre\nfour\n");
  testing::writeText(dir / "american-words.20", "metre\n");
  // The result maps each American spelling to its British one. Metre is dropped because the
  // grade-20 American list also holds it, and for/four is dropped as no spelling pair.
  auto variants = readSpellingVariants(dir.path().string(), {10, 20});
  EXPECT_EQ(variants, (std::map<std::string, std::string, std::less<>>{
                          {"center", "centre"}, {"neighbor", "neighbour"}, {"organize", "organise"}}));
}

TEST_F(WordListTest, ExclusionReasons) {
  // An id in excluded returns its listed reason as it stands.
  std::map<std::string, std::string, std::less<>> excluded = {{"cat", "listed reason"}};
  // Ids in hand escape the rule that rejects short non-words such as cs.
  std::map<std::string, std::string, std::less<>> hand = {{"ox", "【名】雄牛"}};
  struct Case {
    const char* id;
    const char* reason;
  };
  const Case cases[] = {
      {"cat", "listed reason"},
      {"cs", "not a word (symbol, abbreviation or sound)"},
      {"ox", ""},  // two letters, written by hand
      {"man", ""},
      {"slurword", "slur or derogatory term"},  // every WordNet sense is marked
  };
  // An empty string means the word is kept.
  for (const Case& c : cases) EXPECT_EQ(exclusionReason(c.id, *wordnet, excluded, hand), c.reason) << c.id;
}

TEST_F(WordListTest, WithoutCorpusGradeThenWordNetTags) {
  // Without corpus frequencies the list is ordered by grade, then by the fourth value in
  // descending order. Man (50) comes before big (40). Ant and cat tie at 5 and come out as ant
  // then cat, the reverse of their input order.
  std::vector<Candidate> list = {{"cat", 20, 0, 5}, {"big", 10, 0, 40}, {"man", 10, 0, 50}, {"ant", 20, 0, 5}};
  rankCandidates(list);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"man", "big", "ant", "cat"}));
}

}  // namespace
}  // namespace tesmel::tool
