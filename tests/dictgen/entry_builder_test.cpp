#include "tools/dictgen/entry_builder.h"

#include <gtest/gtest.h>

#include "tests/dictgen/sources_fixture.h"

namespace tesmel::tool {
namespace {

class EntryBuilderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Result<WordNet> loaded = testing::loadMiniWordNet();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    wordnet = new WordNet(std::move(*loaded));
    freeDict = new FreeDict;
    auto add = [](const char* text) {
      FreeDictEntry e = parseFreeDictEntry(text);
      (*freeDict)[e.headword].push_back(e);
    };
    // Senses in FreeDict's alphabetical order, an English and an unknown kanji token, and
    // an honorific verb first.
    add("watch //wɑt͡ʃ// //wɒt͡ʃ// <n>\n1. 警戒\nparticular time period\n"
        "2. 腕時計, 時計, 火柴, OK\nportable or wearable timepiece\n");
    add("watch //wɑt͡ʃ// <v>\n1. いらっしゃる, 見張る\nto attend or guard\n2. 見る\nto look at for a period of time\n");
    add("watch out <v>\n気をつける\nto be careful\n");
    add("quick //kwɪk// <adj>\n1. 速い, 迅速\nmoving fast\n");
    add("sorry //ˈsɑɹi// <adj>\n1. すまない\nfeeling regret\n");
    add("better //ˈbɛtɚ// <adj>\n1. ベター, より良い\nsuperior to another\n");
    add("computer //kəmˈpjuːtɚ// <n>\n1. 電子計算機, コンピュータ\nprogrammable electronic device\n");
    std::vector<EdictEntry> entries;
    for (const char* line : {"時計 [とけい] /(n) watch/clock/timepiece/(P)/",
                             "腕時計 [うでどけい] /(n) wristwatch/watch/(P)/",
                             "警戒 [けいかい] /(n,vs) vigilance/caution/watch/(P)/",
                             "見る [みる] /(v1,vt) to see/to look/to watch/(P)/",
                             "見張る [みはる] /(v5r,vt) to stand watch/to watch/(P)/",
                             "いらっしゃる /(v5aru,vi) (hon) (uk) to come/to go/to watch/",
                             "ウオッチ /(n) watch/(P)/",
                             "決める [きめる] /(v1,vt) to decide/to choose/(P)/",
                             "迅速 [じんそく] /(adj-na,n) quick/prompt/(P)/",
                             "速い [はやい] /(adj-i) quick/fast/(P)/",
                             "すまない /(adj-i) sorry/(P)/",
                             "サーセン /(int) sorry/",
                             "ベター /(adj-na) better/",
                             "コンピュータ /(n) computer/(P)/",
                             "電子計算機 [でんしけいさんき] /(n) computer/"}) {
      entries.push_back(*parseEdictLine(line));
    }
    edict = new Edict(Edict::fromEntries(std::move(entries)));
    cmu = new CmuLexicon{{"watch", {"wɑtʃ"}}, {"decide", {"dɪˈsaɪd"}}};
    hand = new std::map<std::string, std::string, std::less<>>{{"the", "【冠】その（特定のものを指す）"}};
    sources = new Sources{*freeDict, *edict, *wordnet, *cmu, *hand};
    chunks = new ChunkIndex(buildChunkIndex(*sources));
  }
  static void TearDownTestSuite() {
    delete chunks;
    delete sources;
    delete hand;
    delete cmu;
    delete edict;
    delete freeDict;
    delete wordnet;
  }
  static WordNet* wordnet;
  static FreeDict* freeDict;
  static Edict* edict;
  static CmuLexicon* cmu;
  static std::map<std::string, std::string, std::less<>>* hand;
  static Sources* sources;
  static ChunkIndex* chunks;
};
WordNet* EntryBuilderTest::wordnet = nullptr;
FreeDict* EntryBuilderTest::freeDict = nullptr;
Edict* EntryBuilderTest::edict = nullptr;
CmuLexicon* EntryBuilderTest::cmu = nullptr;
std::map<std::string, std::string, std::less<>>* EntryBuilderTest::hand = nullptr;
Sources* EntryBuilderTest::sources = nullptr;
ChunkIndex* EntryBuilderTest::chunks = nullptr;

TEST_F(EntryBuilderTest, RanksSensesByWordNetAndEdictNotByFreeDictOrder) {
  std::optional<BuiltEntry> e = buildEntry("watch", *sources, *chunks);
  ASSERT_TRUE(e.has_value());
  // The verb is tagged more often than the noun; the honorific comes after the plain verbs;
  // the timepiece (20 tags) before the guard (2 tags); no English, no unknown kanji.
  EXPECT_EQ(e->gloss, "【動】見る、見張る、いらっしゃる／【名】時計、警戒");
  EXPECT_EQ(e->ipa, "wɑtʃ");
  EXPECT_EQ(e->kana, "ウオッチ");
  ASSERT_EQ(e->sections.size(), 4u);
  EXPECT_EQ(e->sections[0].heading, "コア1行");
  EXPECT_EQ(e->sections[0].body, "**watch** ＝ **見る**／**時計**（名）");
  EXPECT_EQ(e->sections[1].heading, "多義マップ");
  EXPECT_EQ(e->sections[1].body.substr(0, e->sections[1].body.find('\n')),
            "1. 【動】**見る**（to look at for a period of time）");
  EXPECT_EQ(e->sections[2].heading, "頻出チャンク");
  EXPECT_EQ(e->sections[2].body, "- **watch out** 気をつける");
  EXPECT_EQ(e->sections[3].heading, "辞書全義");
  EXPECT_EQ(e->sections[3].body, "【動-1】見る\n【動-2】見張る、いらっしゃる\n【名-1】時計、腕時計\n【名-2】警戒");
  for (const EntrySection& s : e->sections) EXPECT_EQ(s.body.find("火柴"), std::string::npos);
}

TEST_F(EntryBuilderTest, FallsBackToEdictAndHandWrittenGlosses) {
  std::optional<BuiltEntry> decide = buildEntry("decide", *sources, *chunks);
  ASSERT_TRUE(decide.has_value());
  EXPECT_EQ(decide->gloss, "【動】決める");
  EXPECT_EQ(decide->ipa, "dɪsa\u0301ɪd");
  ASSERT_EQ(decide->sections.size(), 2u);  // core line and all senses

  std::optional<BuiltEntry> the = buildEntry("the", *sources, *chunks);
  ASSERT_TRUE(the.has_value());
  EXPECT_EQ(the->gloss, "【冠】その（特定のものを指す）");
  EXPECT_FALSE(buildEntry("zebra", *sources, *chunks).has_value());
}

TEST_F(EntryBuilderTest, KanaOnlyFromLoanwordsThatSoundLikeTheWord) {
  std::optional<BuiltEntry> sorry = buildEntry("sorry", *sources, *chunks);
  ASSERT_TRUE(sorry.has_value());
  EXPECT_EQ(sorry->gloss, "【形】すまない");
  EXPECT_EQ(sorry->kana, "");  // サーセン is EDICT's slang, not a rendering of sorry
}

TEST_F(EntryBuilderTest, TransliterationDoesNotLeadTheGloss) {
  std::optional<BuiltEntry> better = buildEntry("better", *sources, *chunks);
  ASSERT_TRUE(better.has_value());
  // ベター only spells the word: the native meaning comes first.
  EXPECT_EQ(better->gloss, "【形】より良い、ベター");
  EXPECT_EQ(better->kana, "ベター");
  // A common loanword still comes before a rare native word.
  std::optional<BuiltEntry> computer = buildEntry("computer", *sources, *chunks);
  ASSERT_TRUE(computer.has_value());
  EXPECT_EQ(computer->gloss, "【名】コンピュータ、電子計算機");
}

TEST_F(EntryBuilderTest, AdverbFromItsAdjective) {
  std::optional<BuiltEntry> quick = buildEntry("quick", *sources, *chunks);
  ASSERT_TRUE(quick.has_value());
  std::optional<BuiltEntry> quickly = deriveAdverb("quickly", *quick, *sources);
  ASSERT_TRUE(quickly.has_value());
  EXPECT_EQ(quickly->gloss, "【副】速く、迅速に");
}

TEST(FormatGloss, PartsMeaningsAndLength) {
  auto part = [](const char* marker, std::vector<std::vector<std::string>> senses) {
    Part p;
    p.marker = marker;
    for (auto& s : senses) p.senses.push_back({s, "", 0});
    return p;
  };
  std::vector<Part> parts = {part("名", {{"光", "明かり"}, {"灯り"}, {"光明"}, {"火"}}), part("形", {{"明るい"}, {"軽い"}}),
                             part("動", {{"照らす"}}), part("副", {{"明るく"}})};
  // First part three meanings (first of each sense first), the others two, at most three parts.
  EXPECT_EQ(formatGloss(parts), "【名】光、灯り、光明／【形】明るい、軽い／【動】照らす");
  // Too long: meanings are dropped from the end, then whole parts.
  EXPECT_EQ(formatGloss(parts, 17), "【名】光、灯り、光明／【形】明るい");
  EXPECT_EQ(formatGloss(parts, 3), "");
  std::vector<Part> back = partsFromGloss("【名】台、机／【動】据える");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].marker, "名");
  EXPECT_EQ(back[0].senses.size(), 2u);
  EXPECT_EQ(formatGloss(back), "【名】台、机／【動】据える");
}

}  // namespace
}  // namespace tesmel::tool
