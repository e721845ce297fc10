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
    add("watch //wɑt͡ʃ// <v>\n1. いらっしゃる, 見張る\nto attend or guard\n2. 見る, 眺める, 観る, 見物する\nto look at for a period of time\n");
    add("watch out <v>\n気をつける\nto be careful\n");
    add("quick //kwɪk// <adj>\n1. 速い, 迅速\nmoving fast\n");
    add("sorry //ˈsɑɹi// <adj>\n1. すまない\nfeeling regret\n");
    add("better //ˈbɛtɚ// <adj>\n1. ベター, より良い\nsuperior to another\n");
    add("computer //kəmˈpjuːtɚ// <n>\n1. 電子計算機, コンピュータ\nprogrammable electronic device\n");
    // One rule each: a copy-only sense, a wrong katakana word, a vulgar later sense, a
    // discriminatory word, a colloquial word, a word whose first sense is another meaning,
    // adjectives as nouns, verbs and na-adjectives, a merged-layout first sense.
    add("bone <n>\n1. ボーン\nhard tissue of the skeleton\n");
    add("ice <n>\n1. ドライアイス, 氷\nfrozen water\n");
    add("son <n>\n1. 息子, せがれ\na male child\n");
    add("blind <adj>\n1. 盲, 盲目\nunable to see\n");
    add("money <n>\n1. 銭, お金\nmeans of payment\n");
    add("time <n>\n1. 度, 時間\nduration\n");
    add("ready <adj>\n1. 出来上がり, 準備のできた\nprepared\n");
    add("married <adj>\n1. 結婚, 既婚\nhaving a spouse\n");
    add("quiet <adj>\n1. 静か\nmaking little noise\n");
    add("alive <adj>\n1. 生きる\nliving\n");
    add("southern <adj>\n1. 南\nof the south\n");
    add("fracture //ˈfɹæk.t͡ʃə// <n>\n骨折 2.\na break in a bone\n 3.\nact of breaking\n");
    add("fifth <n>\n1. 五度\nmusical interval\n");
    add("neighbour <n>\n1. 隣人, 近所の人\nperson living nearby\n");
    // A negated word whose source also gives the base's meaning or a bare verb, a copy EDICT
    // does not know beside a native word, a verb in an adjective part, a degree adverb's adjective.
    add("unimportant <adj>\n1. 重要, マイナー\nnot important or noteworthy\n");
    add("indescribable <adj>\n1. なんとも言えない, 言い表わす\nimpossible, or very difficult to describe\n");
    add("unbeaten <adj>\n1. 無敗, 負けない\nnot defeated\n");
    add("lava <n>\n1. 溶岩, ラヴァ\nmolten rock\n");
    add("worthy <adj>\n1. ふさわしい, 値する\ndeserving\n");
    add("huge <adj>\n1. 巨大\nunusually great in size\n");
    add("rough <adj>\n1. 大ざっぱ\napproximate\n2. 大雑把, 荒い\nnot smooth\n");
    add("bewildered <adj>\n1. 五里夢中, 五里霧中\nperplexed\n");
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
                             "電子計算機 [でんしけいさんき] /(n) computer/",
                             "ボーン /(n) bone/",
                             "骨 [ほね] /(n) (1) bone/(n) (2) frame/(P)/",
                             "ドライアイス /(n) dry ice/(P)/",
                             "氷 [こおり] /(n) (1) ice/(P)/",
                             "氷 [つらら] /(n) (1) (uk) icicle/(n) (2) (arch) ice/",
                             "息子 [むすこ] /(n) (1) son/(n) (2) (vulg) penis/(P)/",
                             "倅 [せがれ] /(n) (1) (hum) son/",
                             "盲 [めくら] /(n) (1) (sens) blindness/",
                             "盲目 [もうもく] /(adj-no,n) blindness/blind/(P)/",
                             "銭 [ぜに] /(n) (col) money/coin/(P)/",
                             "お金 [おかね] /(n) money/(P)/",
                             "度 [ど] /(n) (1) degree/(n) (2) time/occurrence/(P)/",
                             "時間 [じかん] /(n) (1) time/hours/(P)/",
                             "出来上がり [できあがり] /(n) completion/(P)/",
                             "結婚 [けっこん] /(n,vs) marriage/(P)/",
                             "既婚 [きこん] /(adj-no,n) married/(P)/",
                             "静か [しずか] /(adj-na) quiet/silent/(P)/",
                             "生きる [いきる] /(v1,vi) to live/to be alive/(P)/",
                             "南 [みなみ] /(n) south/(P)/",
                             "骨折 [こっせつ] /(n,vs) bone fracture/(P)/",
                             "カレッジ /(n) (1) college/(n) (2) courage/",
                             "アボジ /(n) father (kor: abeoji)/",
                             "写真 [しゃしん] /(n) (1) photograph/photo/(n) (2) (obs) (abbr) moving picture/(P)/",
                             "フォト /(n) photo/(P)/",
                             "フェデラル /(adj-na) federal/",
                             "隣人 [りんじん] /(n) neighbor/neighbour/(P)/",
                             "重要 [じゅうよう] /(adj-na,n) important/(P)/",
                             "マイナー /(adj-na,n) minor/unimportant/(P)/",
                             "言い表わす [いいあらわす] /(v5s,vt) to express (in words)/(P)/",
                             "なんとも言えない [なんともいえない] /(exp,adj-i) indescribable/(P)/",
                             "無敗 [むはい] /(adj-no,n) unbeaten/",
                             "溶岩 [ようがん] /(n) lava/(P)/",
                             "値する [あたいする] /(vs-s,vi) to be worth/(P)/",
                             "ふさわしい /(adj-i) suitable/(P)/",
                             "名目 [めいもく] /(n,adj-no) name/nominal/(P)/",
                             "巨大 [きょだい] /(adj-na) huge/(P)/",
                             "大ざっぱ [おおざっぱ] /(adj-na) rough/crude/(P)/",
                             "大雑把 [おおざっぱ] /(adj-na) rough/crude/(P)/",
                             "荒い [あらい] /(adj-i) rough/(P)/",
                             "五里夢中 [ごりむちゅう] /(iK) (adj-no,n) (yoji) totally at a loss/",
                             "五里霧中 [ごりむちゅう] /(adj-no,n) (yoji) totally at a loss/"}) {
      entries.push_back(*parseEdictLine(line));
    }
    edict = new Edict(Edict::fromEntries(std::move(entries)));
    cmu = new CmuLexicon{{"watch", {"wɑtʃ"}}, {"decide", {"dɪˈsaɪd"}}};
    hand = new std::map<std::string, std::string, std::less<>>{{"the", "【冠】その（特定のものを指す）"}};
    variants = new std::map<std::string, std::string, std::less<>>{{"neighbor", "neighbour"}};
    sources = new Sources{*freeDict, *edict, *wordnet, *cmu, *hand, variants};
    chunks = new ChunkIndex(buildChunkIndex(*sources));
  }
  static void TearDownTestSuite() {
    delete chunks;
    delete sources;
    delete variants;
    delete hand;
    delete cmu;
    delete edict;
    delete freeDict;
    delete wordnet;
  }
  struct GlossCase {
    const char* id;
    const char* gloss;
  };
  template <std::size_t N>
  static void expectGlosses(const GlossCase (&cases)[N]) {
    for (const GlossCase& c : cases) {
      std::optional<BuiltEntry> e = buildEntry(c.id, *sources, *chunks);
      ASSERT_TRUE(e.has_value()) << c.id;
      EXPECT_EQ(e->gloss, c.gloss) << c.id;
    }
  }
  static WordNet* wordnet;
  static FreeDict* freeDict;
  static Edict* edict;
  static CmuLexicon* cmu;
  static std::map<std::string, std::string, std::less<>>* hand;
  static std::map<std::string, std::string, std::less<>>* variants;
  static Sources* sources;
  static ChunkIndex* chunks;
};
WordNet* EntryBuilderTest::wordnet = nullptr;
FreeDict* EntryBuilderTest::freeDict = nullptr;
Edict* EntryBuilderTest::edict = nullptr;
CmuLexicon* EntryBuilderTest::cmu = nullptr;
std::map<std::string, std::string, std::less<>>* EntryBuilderTest::hand = nullptr;
std::map<std::string, std::string, std::less<>>* EntryBuilderTest::variants = nullptr;
Sources* EntryBuilderTest::sources = nullptr;
ChunkIndex* EntryBuilderTest::chunks = nullptr;

TEST_F(EntryBuilderTest, RanksSensesByWordNetAndEdictNotByFreeDictOrder) {
  std::optional<BuiltEntry> e = buildEntry("watch", *sources, *chunks);
  ASSERT_TRUE(e.has_value());
  // The verb is tagged more often than the noun; the honorific comes after the plain verbs;
  // the timepiece (20 tags) before the guard (2 tags); no English, no unknown kanji.
  EXPECT_EQ(e->gloss, "【動】見る、見張る、眺める／【名】時計、警戒");
  EXPECT_EQ(e->ipa, "wɑtʃ");
  EXPECT_EQ(e->kana, "ウオッチ");
  // Each section adds to the gloss: the core sense's definition, the senses with theirs,
  // chunks, and only the meanings the gloss and the map leave out.
  ASSERT_EQ(e->sections.size(), 4u);
  EXPECT_EQ(e->sections[0].heading, "コア1行");
  EXPECT_EQ(e->sections[0].body, "**watch** ＝ to look at for a period of time");
  EXPECT_EQ(e->sections[1].heading, "多義マップ");
  EXPECT_EQ(e->sections[1].body.substr(0, e->sections[1].body.find('\n')),
            "1. 【動】**見る**、眺める、観る（to look at for a period of time）");
  EXPECT_EQ(e->sections[2].heading, "頻出チャンク");
  EXPECT_EQ(e->sections[2].body, "- **watch out** 気をつける");
  EXPECT_EQ(e->sections[3].heading, "辞書全義");
  EXPECT_EQ(e->sections[3].body, "【動-1】見物する");
  for (const EntrySection& s : e->sections) EXPECT_EQ(s.body.find("火柴"), std::string::npos);
}

TEST_F(EntryBuilderTest, FallsBackToEdictAndHandWrittenGlosses) {
  std::optional<BuiltEntry> decide = buildEntry("decide", *sources, *chunks);
  ASSERT_TRUE(decide.has_value());
  EXPECT_EQ(decide->gloss, "【動】決める");
  EXPECT_EQ(decide->ipa, "dɪsa\u0301ɪd");
  // One meaning: the core line gives WordNet's definition, and nothing else is left to say.
  // (A FreeDict label of one or two words would give way to it too.)
  ASSERT_EQ(decide->sections.size(), 1u);
  EXPECT_EQ(decide->sections[0].body, "**decide** ＝ reach a decision");

  std::optional<BuiltEntry> the = buildEntry("the", *sources, *chunks);
  ASSERT_TRUE(the.has_value());
  EXPECT_EQ(the->gloss, "【冠】その（特定のものを指す）");
  // Nothing to add: one core line rather than an empty card.
  ASSERT_EQ(the->sections.size(), 1u);
  EXPECT_EQ(the->sections[0].body, "**the** ＝ **その（特定のものを指す）**");
  EXPECT_FALSE(buildEntry("zebra", *sources, *chunks).has_value());
}

TEST_F(EntryBuilderTest, KanaOnlyFromLoanwordsThatSoundLikeTheWordInTheirFirstSense) {
  struct Case {
    const char* id;
    const char* kana;
  };
  const Case cases[] = {
      {"sorry", ""},       // サーセン is EDICT's slang, not a rendering of sorry
      {"bone", "ボーン"},
      {"courage", ""},     // カレッジ is college first
      {"father", ""},      // アボジ is Korean that happens to sound alike
      {"computer", "コンピュータ"},
  };
  for (const Case& c : cases) EXPECT_EQ(kanaFor(c.id, *edict), c.kana) << c.id;
}

TEST_F(EntryBuilderTest, KatakanaCopiesDoNotLead) {
  const GlossCase cases[] = {
      {"better", "【形】より良い、ベターな"},         // ベター only spells the word
      {"computer", "【名】コンピュータ、電子計算機"},  // a common loanword before a rare native word
      {"bone", "【名】骨"},                         // a copy-only part takes EDICT's common entry
      {"ice", "【名】氷"},                          // katakana that is another word goes
      {"photo", "【名】写真"},                      // EDICT's copy only when nothing else is left
      {"federal", "【形】フェデラルな"},
  };
  expectGlosses(cases);
}

TEST_F(EntryBuilderTest, EdictTagsJudgedOnTheSenseThatCarriesTheWord) {
  const GlossCase cases[] = {
      {"son", "【名】息子、せがれ"},          // a vulgar later sense does not spoil 息子
      {"blind", "【形】盲目の"},              // 盲 is discriminatory in any sense
      {"money", "【名】お金、銭"},            // colloquial after plain
      {"time", "【名】時間、度"},             // 度 means degree first
      {"fracture", "【名】骨折"},              // the merged layout's unnumbered first sense
      {"neighbor", "【名】隣人、近所の人"},     // FreeDict's British spelling
  };
  expectGlosses(cases);
}

TEST_F(EntryBuilderTest, AdjectivesInTheFormJapaneseUses) {
  const GlossCase cases[] = {
      {"ready", "【形】準備のできた"},         // 出来上がり is only a noun
      {"married", "【形】既婚の、結婚している"},  // a suru-noun as the state it describes
      {"quiet", "【形】静かな"},
      {"alive", "【形】生きている"},         // a verb as the state it describes
      {"southern", "【形】南の"},            // a noun with の when nothing else is there
      {"fifth", "【形】五番目の、第五の"},    // an ordinal leads with its place
  };
  expectGlosses(cases);
}

TEST_F(EntryBuilderTest, AdverbFromItsAdjective) {
  std::optional<BuiltEntry> quick = buildEntry("quick", *sources, *chunks);
  ASSERT_TRUE(quick.has_value());
  std::optional<BuiltEntry> quickly = deriveAdverb("quickly", *quick, *sources);
  ASSERT_TRUE(quickly.has_value());
  EXPECT_EQ(quickly->gloss, "【副】速く、迅速に");
}

TEST_F(EntryBuilderTest, NegatedWordsLoseTranslationsOfTheirBase) {
  const GlossCase cases[] = {
      {"unimportant", "【形】マイナーな"},          // 重要 is what important means
      {"indescribable", "【形】なんとも言えない"},  // 言い表わす (to express) is a bare verb
      {"unbeaten", "【形】無敗の、負けない"},       // the Japanese says "not" too
  };
  expectGlosses(cases);
}

TEST_F(EntryBuilderTest, PartsOfSpeechTheWordIsUsedAs) {
  const GlossCase cases[] = {
      {"lava", "【名】溶岩"},                    // ラヴァ is no Japanese word
      {"worthy", "【形】ふさわしい、値する"},     // a verb modifies as it stands: no 値するの
      {"nominal", "【形】名目の"},               // EDICT's noun, an adjective as WordNet tags the word
  };
  expectGlosses(cases);
}

TEST_F(EntryBuilderTest, OneSpellingOfAWordTheStandardOne) {
  const GlossCase cases[] = {
      {"rough", "【形】大ざっぱな、荒い"},  // 大雑把な is the same word in another sense
      {"bewildered", "【形】五里霧中の"},   // 五里夢中 is an irregular spelling
  };
  expectGlosses(cases);
}

TEST_F(EntryBuilderTest, AdverbOfDegreeIsNoMannerOfItsAdjective) {
  std::optional<BuiltEntry> huge = buildEntry("huge", *sources, *chunks);
  ASSERT_TRUE(huge.has_value());
  EXPECT_EQ(huge->gloss, "【形】巨大な");
  std::optional<BuiltEntry> hugely = deriveAdverb("hugely", *huge, *sources);
  ASSERT_TRUE(hugely.has_value());
  EXPECT_EQ(hugely->gloss, "【副】非常に、大いに");  // "hugely popular", not 巨大に
}

TEST_F(EntryBuilderTest, ChunksOnlyOfALearnersFirstWords) {
  const ChunkIndex index = {{"heat", {{"heat wave", "猛暑"}, {"latent heat", "潜熱"}}},
                            {"man", {{"men at work", "工事中"}, {"man overboard", "落水者"}}},
                            {"pulsar", {{"binary pulsar", "連星パルサー"}, {"pulsar wave", "パルサー波"}}}};
  const std::set<std::string, std::less<>> first = {"heat", "wave", "man", "at", "work"};
  ChunkIndex kept = chunksWithin(index, first, *wordnet);
  ASSERT_EQ(kept["heat"].size(), 1u);
  EXPECT_EQ(kept["heat"][0].first, "heat wave");
  // A rarer headword keeps the chunks whose other words are common.
  ASSERT_EQ(kept["pulsar"].size(), 1u);
  EXPECT_EQ(kept["pulsar"][0].first, "pulsar wave");
  ASSERT_EQ(kept["man"].size(), 1u);
  EXPECT_EQ(kept["man"][0].first, "men at work");  // men inflects man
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
