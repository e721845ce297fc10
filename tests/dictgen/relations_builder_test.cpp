#include "tools/dictgen/relations_builder.h"

#include <gtest/gtest.h>

#include "tests/dictgen/sources_fixture.h"

namespace tesmel::tool {
namespace {

BuiltEntry entry(const std::string& id, const char* marker, char pos, std::vector<std::string> meanings) {
  BuiltEntry e;
  e.id = id;
  Part p;
  p.marker = marker;
  p.wordnetPos = pos;
  p.senses.push_back({std::move(meanings), "", 1});
  e.parts.push_back(std::move(p));
  return e;
}

class RelationsBuilderTest : public testing::MiniWordNetTest {
 protected:
  static void SetUpTestSuite() {
    MiniWordNetTest::SetUpTestSuite();
    std::vector<EdictEntry> entries;
    // EDICT gives すごい for great: a prompt of すごい would fit great too.
    for (const char* line : {"凄い [すごい] /(adj-i) (uk) amazing/great/(P)/", "でかい /(adj-i) huge/big/(P)/"}) {
      entries.push_back(*parseEdictLine(line));
    }
    edict = new Edict(Edict::fromEntries(std::move(entries)));
  }
  static void TearDownTestSuite() {
    delete edict;
    edict = nullptr;
    MiniWordNetTest::TearDownTestSuite();
  }
  static inline Edict* edict = nullptr;
};

TEST_F(RelationsBuilderTest, KinFromWordNetLinksAndRegularFamiliesBothWays) {
  std::vector<BuiltEntry> entries = {entry("decide", "動", 'v', {"決める"}), entry("decision", "名", 'n', {"決定"}),
                                     entry("quick", "形", 'a', {"速い"}), entry("quickly", "副", 'r', {"速く"}),
                                     entry("quickness", "名", 'n', {"速さ"}), entry("cat", "名", 'n', {"猫"})};
  DictIndex dict;
  int levels[] = {3, 2, 1, 4, 4, 1};
  for (std::size_t i = 0; i < entries.size(); ++i) dict[entries[i].id] = {&entries[i], levels[i]};
  auto kin = buildKin(dict, *wordnet);
  EXPECT_EQ(kin["decide"], (std::vector<std::string>{"decision"}));
  EXPECT_EQ(kin["decision"], (std::vector<std::string>{"decide"}));
  // By level, then id; never the word itself.
  EXPECT_EQ(kin["quick"], (std::vector<std::string>{"quickly", "quickness"}));
  EXPECT_EQ(kin["quickly"], (std::vector<std::string>{"quick"}));
  EXPECT_EQ(kin.count("cat"), 0u);
}

TEST_F(RelationsBuilderTest, KinOnlyBetweenMainSenses) {
  // let links to letter as one who lets, busy to business as busyness: neither is the
  // other word's main sense, and business is a commoner word than busy.
  std::vector<BuiltEntry> entries = {entry("let", "動", 'v', {"させる"}), entry("letter", "名", 'n', {"手紙"}),
                                     entry("busy", "形", 'a', {"忙しい"}), entry("business", "名", 'n', {"仕事"})};
  DictIndex dict;
  for (BuiltEntry& e : entries) dict[e.id] = {&e, 1};
  auto kin = buildKin(dict, *wordnet);
  for (const char* id : {"let", "letter", "busy", "business"}) EXPECT_EQ(kin.count(id), 0u) << id;
}

TEST_F(RelationsBuilderTest, NuancePromptIsAMeaningNoRivalCarries) {
  std::vector<BuiltEntry> entries = {entry("big", "形", 'a', {"大きい", "でかい"}), entry("large", "形", 'a', {"大きい", "広い"}),
                                     entry("great", "形", 'a', {"偉大な", "大きい"})};
  DictIndex dict;
  for (BuiltEntry& e : entries) dict[e.id] = {&e, 1};
  std::optional<Nuance> big = buildNuance("big", dict, *wordnet, *edict);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->prompt, "ほかの語と違い、「**でかい**」の意味でも使う");
  EXPECT_EQ(big->options, (std::vector<std::string>{"big", "large", "great"}));
  EXPECT_EQ(big->rivals, (std::vector<int>{1, 2}));
  // large shares 大きい with its rivals; 広い tells it apart.
  EXPECT_EQ(buildNuance("large", dict, *wordnet, *edict)->prompt, "ほかの語と違い、「**広い**」の意味でも使う");

  entries[0] = entry("big", "形", 'a', {"大きい"});
  dict["big"] = {&entries[0], 1};
  // Only shared meanings: a distractor would be right too, so no question.
  EXPECT_FALSE(buildNuance("big", dict, *wordnet, *edict).has_value());
  // A meaning EDICT gives for a rival (すごい is great) would fit that rival too.
  entries[0] = entry("big", "形", 'a', {"大きい", "すごい"});
  dict["big"] = {&entries[0], 1};
  EXPECT_FALSE(buildNuance("big", dict, *wordnet, *edict).has_value());
  // Fewer than two rivals in the dictionary: no question.
  dict.erase("great");
  EXPECT_FALSE(buildNuance("large", dict, *wordnet, *edict).has_value());
}

TEST_F(RelationsBuilderTest, NuancePromptComesFromTheSharedSense) {
  std::vector<BuiltEntry> entries = {entry("big", "形", 'a', {"大物"}), entry("large", "形", 'a', {"大きい"}),
                                     entry("great", "形", 'a', {"偉大な"})};
  // big's first sense (a person of importance) is not the sense it shares with large and
  // great (above average in size): its meaning would make a question about another sense.
  entries[0].parts[0].senses[0].definition = "important person";
  entries[0].parts[0].senses.push_back({{"でかい"}, "of more than average size", 0});
  DictIndex dict;
  for (BuiltEntry& e : entries) dict[e.id] = {&e, 1};
  std::optional<Nuance> big = buildNuance("big", dict, *wordnet, *edict);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->prompt, "ほかの語と違い、「**でかい**」の意味でも使う");
}

TEST(WriteRelations, OneEntryALineInDictionaryOrder) {
  std::map<std::string, Relation, std::less<>> relations;
  relations["b"].kin = {"a"};
  relations["a"].nuance = Nuance{"「**x**」", {"a", "c", "d"}, {1}};
  relations["a"].kin = {"b"};
  relations["c"] = Relation{};  // nothing: left out
  EXPECT_EQ(writeRelations({"a", "c", "b"}, relations),
            "{\"version\":1,\"words\":{\n"
            "\"a\":{\"n\":{\"q\":\"「**x**」\",\"o\":[\"a\",\"c\",\"d\"],\"a\":0,\"h\":[1]},\"k\":[\"b\"]},\n"
            "\"b\":{\"k\":[\"a\"]}\n"
            "}}\n");
}

}  // namespace
}  // namespace tesmel::tool
