// The authored layer: each format rule stops the build at its line, and passing entries are
// merged over the generated ones.
#include "tools/dictgen/authored.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "tests/dictgen/sources_fixture.h"
#include "tools/dictgen/authored_merge.h"

namespace tesmel::tool {
namespace {

namespace fs = std::filesystem;

// A valid line; each case below breaks one rule by replacing one piece of it.
const std::string WATCH =
    R"({"id":"watch","gloss":"【動】見守る、注意して見る／【名】腕時計","core":"動くものに**目を向け続ける**",)"
    R"("etymology":["古英語の「目を覚ましている」から"],"rivals":["**watch** は動きを追い、**see** は目に入る"],)"
    R"("derived":["**watchful**：用心深い"],"usage":["**watch out**：気をつける","**watch the news**：ニュースを見る"],)"
    R"("example":{"en":"We watched the birds for an hour.","ja":"私たちは一時間、鳥を眺めていた。"},)"
    R"("nuance":{"q":"動いているものを**しばらく目で追う**","o":["watch","see","look"],"a":0},)"
    R"("senses":{"o":["じっと見る","腕時計","見張り"],"q":[{"i":0,"e":"They watch the game every week.","j":"彼らは毎週その試合を見る。"},)"
    R"({"i":1,"e":"My watch is five minutes fast.","j":"私の腕時計は五分進んでいる。"}]}})";

// Replaces only the first occurrence. A piece missing from the line is recorded as a failure, and
// the line is returned unchanged.
std::string replaced(std::string line, const std::string& from, const std::string& to) {
  std::size_t at = line.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) line.replace(at, from.size(), to);
  return line;
}

class AuthoredTest : public testing::MiniWordNetTest {
 protected:
  // Discards the parsed entry; the result is the first problem found, or nullopt when the line
  // passes.
  static std::optional<std::string> check(const std::string& line) {
    AuthoredEntry entry;
    return checkAuthoredLine(line, inflectionsFrom(*wordnet), entry);
  }
};

TEST_F(AuthoredTest, AValidLineIsReadWhole) {
  AuthoredEntry entry;
  ASSERT_EQ(checkAuthoredLine(WATCH, inflectionsFrom(*wordnet), entry), std::nullopt);
  EXPECT_EQ(entry.id, "watch");
  EXPECT_EQ(entry.usage.size(), 2u);
  EXPECT_EQ(entry.exampleJapanese, "私たちは一時間、鳥を眺めていた。");
  ASSERT_TRUE(entry.nuance && entry.senses);
  EXPECT_EQ(entry.nuance->options, (std::vector<std::string>{"watch", "see", "look"}));
  EXPECT_EQ(entry.senses->questions[1].sense, 1);
  // The optional keys may be left out.
  std::string bare = replaced(WATCH, R"("etymology":["古英語の「目を覚ましている」から"],)", "");
  bare = bare.substr(0, bare.find(R"(,"nuance")")) + "}";
  EXPECT_EQ(check(bare), std::nullopt);
}

// `rule` names the case and becomes the test name; `from` → `to` is one edit to WATCH; `says` must
// appear in the reported problem.
struct Broken {
  const char* rule;
  std::string from, to;
  const char* says;
};

class EachRule : public AuthoredTest, public ::testing::WithParamInterface<Broken> {};

TEST_P(EachRule, StopsTheEntryNamingTheRule) {
  const Broken& b = GetParam();
  std::optional<std::string> problem = check(replaced(WATCH, b.from, b.to));
  ASSERT_TRUE(problem.has_value()) << b.rule;
  EXPECT_NE(problem->find(b.says), std::string::npos) << *problem;
}

// Used by the gloss length case: "【名】" plus 60 "あ" is 3 + 60 = 63 characters, one over the limit
// of 62, so length is counted in characters, not bytes.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// gtest parameter names may hold only letters, digits and '_', so "unknown key" becomes
// "unknown_key". Names must stay unique within one instantiation.
std::string ruleName(const ::testing::TestParamInfo<Broken>& info) {
  std::string name = info.param.rule;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// These pieces must match WATCH byte for byte, because they are used as `from` in the cases.
// Editing WATCH means editing them too.
const std::string GLOSS = "【動】見守る、注意して見る／【名】腕時計";
const std::string CORE = "動くものに**目を向け続ける**";
const std::string EXAMPLE = "We watched the birds for an hour.";
const std::string NUANCE = R"("o":["watch","see","look"],"a":0)";
const std::string HEADINGS = R"(["じっと見る","腕時計","見張り"])";
const std::string QUESTIONS =
    R"([{"i":0,"e":"They watch the game every week.","j":"彼らは毎週その試合を見る。"},)"
    R"({"i":1,"e":"My watch is five minutes fast.","j":"私の腕時計は五分進んでいる。"}])";

// "empty text" uses a single space, so text holding only whitespace counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Format, EachRule,
    ::testing::Values(
        Broken{"JSON", WATCH, "{\"id\":", "not JSON"},
        Broken{"object", WATCH, "[1]", "not a JSON object"},
        Broken{"unknown key", "\"core\":", "\"kore\":", "unknown key \"kore\""},
        Broken{"key order", "\"id\":\"watch\",\"gloss\":\"" + GLOSS + "\"", "\"gloss\":\"" + GLOSS + "\",\"id\":\"watch\"",
               "key \"id\" out of order"},
        Broken{"required key", R"("usage":["**watch out**：気をつける","**watch the news**：ニュースを見る"],)", "",
               "missing key \"usage\""},
        Broken{"empty text", "\"id\":\"watch\"", "\"id\":\" \"", "id: must not be empty"}),
    ruleName);

// In "one line" the C++ `\\n` writes a JSON `\n` escape, so the check sees a real newline after
// decoding. "too short" is the marker alone, 3 characters against a minimum of 4.
INSTANTIATE_TEST_SUITE_P(
    Gloss, EachRule,
    ::testing::Values(
        Broken{"ASCII", "腕時計", "watch", "gloss: ASCII letters"},
        Broken{"first marker", "【動】見守る", "見守る", "its one marker"},
        Broken{"marker per part", "／【名】腕時計", "／腕時計", "its one marker"},
        Broken{"two markers in a part", "【名】腕時計", "【名】腕時計【副】", "its one marker"},
        Broken{"length", GLOSS, "【名】" + repeat("あ", 60), "gloss: 63 characters; 4 to 62 allowed"},
        Broken{"too short", GLOSS, "【名】", "gloss: 3 characters"},
        Broken{"one line", GLOSS, "【動】見守る\\n【名】腕時計", "gloss: must be one line"}),
    ruleName);

// The "- " bullet is refused in the source because merging adds it (see "- 古英語から" further down).
// "rivals" puts four items before the one already there, making five where at most four are
// allowed.
INSTANTIATE_TEST_SUITE_P(
    BoldAndBullets, EachRule,
    ::testing::Values(
        Broken{"unclosed pair", CORE, "動くものに**目を向け続ける", "core: a bold pair ** is not closed"},
        Broken{"empty pair", CORE, "動くものに**目を向け続ける**、****", "core: an empty bold pair"},
        Broken{"core without bold", CORE, "動くものに目を向け続ける", "core: the key words must be in bold"},
        Broken{"core on two lines", CORE, "動くものに\\n**目を向け続ける**", "core: must be one line"},
        Broken{"bullet unclosed", "**watch out**：", "**watch out：", "usage[0]: a bold pair"},
        Broken{"bullet mark", "\"**watchful**", "\"- **watchful**", "derived[0]: written without a bullet mark"},
        Broken{"empty list", R"(["古英語の「目を覚ましている」から"])", "[]", "etymology: must be a non-empty list"},
        Broken{"list of text", R"(["古英語の「目を覚ましている」から"])", "[3]", "etymology[0]: must be a string"},
        Broken{"rivals", R"("rivals":[)", R"("rivals":["a","b","c","d",)", "rivals: at most 4"}),
    ruleName);

// "stopwatch" must not match "watch", so the headword has to appear as a whole word.
INSTANTIATE_TEST_SUITE_P(
    Example, EachRule,
    ::testing::Values(
        Broken{"headword", EXAMPLE, "We saw the birds for an hour.", "example.en: does not contain the headword"},
        Broken{"headword inside a word", EXAMPLE, "Look at the stopwatch.", "example.en: does not contain the headword"},
        Broken{"two lines", EXAMPLE, "We watched\\nthe birds.", "example.en: must be one line"},
        Broken{"translation ASCII", "鳥を眺めていた", "birdを眺めていた", "example.ja: ASCII letters"},
        Broken{"translation missing", R"(,"ja":"私たちは一時間、鳥を眺めていた。")", "", "example: missing key \"ja\""},
        Broken{"not an object", R"({"en":"We watched the birds for an hour.","ja":"私たちは一時間、鳥を眺めていた。"})",
               R"("We watched the birds.")", "example: must be an object"}),
    ruleName);

// A question mark is refused in both its full-width and ASCII forms. With options watch, see,
// look, "a":1 points at "see" and "a":3 is past the end, so both fail the position rule.
INSTANTIATE_TEST_SUITE_P(
    Nuance, EachRule,
    ::testing::Values(
        Broken{"a question", "**しばらく目で追う**", "**しばらく目で追う**のはどれ？", "nuance.q: a question"},
        Broken{"an ASCII question", "**しばらく目で追う**", "**しばらく目で追う**?", "nuance.q: a question"},
        Broken{"names a word", "**しばらく目で追う**", "**しばらく目で追う** see", "nuance.q: ASCII letters"},
        Broken{"too few options", NUANCE, R"("o":["watch","see"],"a":0)", "nuance.o: 3 to 5 distinct"},
        Broken{"too many options", NUANCE, R"("o":["watch","see","look","view","eye","gaze"],"a":0)",
               "nuance.o: 3 to 5 distinct"},
        Broken{"repeated option", NUANCE, R"("o":["watch","see","see"],"a":0)", "nuance.o: 3 to 5 distinct"},
        Broken{"answer elsewhere", NUANCE, R"("o":["watch","see","look"],"a":1)", "nuance.a: must be the position of the word"},
        Broken{"answer outside", NUANCE, R"("o":["watch","see","look"],"a":3)", "nuance.a: must be the position of the word"},
        Broken{"answer not a number", NUANCE, R"("o":["watch","see","look"],"a":"0")", "nuance.a: must be an integer"},
        Broken{"extra key", NUANCE, NUANCE + R"(,"h":[1])", "nuance: unknown key \"h\""}),
    ruleName);

// "position" uses 3 where only headings 0 to 2 exist. "too many questions" adds two before the
// existing two, giving four against a limit of three; the expected message is the count rule.
INSTANTIATE_TEST_SUITE_P(
    Senses, EachRule,
    ::testing::Values(
        Broken{"heading ASCII", "見張り", "見張りwatch", "senses.o[2]: ASCII letters"},
        Broken{"heading length", "見張り", "見張りをする人が夜通し立っている場所", "senses.o[2]: at most 16"},
        Broken{"too few headings", HEADINGS, R"(["じっと見る","腕時計"])", "senses.o: 3 to 6 distinct"},
        Broken{"repeated heading", HEADINGS, R"(["じっと見る","腕時計","腕時計"])", "senses.o: 3 to 6 distinct"},
        Broken{"position", R"({"i":1,"e":"My)", R"({"i":3,"e":"My)", "senses.q[1].i: not a position"},
        Broken{"sense repeated", R"({"i":1,"e":"My)", R"({"i":0,"e":"My)", "senses.q[1].i: that sense is already asked"},
        Broken{"sentence without the word", "My watch is five minutes fast.", "My clock is five minutes fast.",
               "senses.q[1].e: does not contain the word"},
        Broken{"translation ASCII", "私の腕時計は", "私のwatchは", "senses.q[1].j: ASCII letters"},
        Broken{"no questions", QUESTIONS, "[]", "senses.q: a list of 1 to 3 questions"},
        Broken{"extra key", QUESTIONS, QUESTIONS + R"(,"x":1)", "senses: unknown key \"x\""},
        Broken{"too many questions", R"("q":[{"i":0,)",
               R"("q":[{"i":2,"e":"Keep watch.","j":"見張れ。"},{"i":2,"e":"Keep watch.","j":"見張れ。"},{"i":0,)",
               "senses.q: a list of 1 to 3 questions"}),
    ruleName);

TEST_F(AuthoredTest, HeadwordsAreFoundInTheirForms) {
  InflectionOf wordnetForms = inflectionsFrom(*wordnet);
  struct Case {
    const char* sentence;
    const char* id;
    bool found;
  };
  // Forms come from regular endings (watches, stopped, tried, making, bigger), from WordNet's
  // irregulars (men), and from contractions (don't, can't, won't). Curly apostrophes match the
  // straight one in ids, and "drier [dryer]" is found through its bracketed alternative.
  for (const Case& c : std::initializer_list<Case>{
           {"She watches the sea.", "watch", true},
           {"Watching it was fun.", "watch", true},
           {"Two men came in.", "man", true},  // WordNet's irregular plural
           {"Many came in.", "man", false},
           {"He stopped and tried again.", "stop", true},
           {"He stopped and tried again.", "try", true},
           {"It is making a noise.", "make", true},
           {"This box is bigger.", "big", true},
           {"Don't go.", "do", true},
           {"I can't swim.", "can", true},
           {"I’m late.", "I", true},
           {"It won't rain.", "will", true},
           {"We met in May.", "May", true},
           {"It is five o’clock.", "o'clock", true},
           {"Please re-enter it.", "re-enter", true},
           {"Put it in the dryer.", "drier [dryer]", true},
           {"The birds flew.", "watch", false},
           {"Check the stopwatch.", "watch", false},
       }) {
    EXPECT_EQ(containsHeadword(c.sentence, c.id, wordnetForms), c.found) << c.id << " in " << c.sentence;
  }
}

// One file of the layer in a fresh folder, removed at the end of the test.
class LayerFolder : public AuthoredTest {
 protected:
  Result<std::vector<AuthoredLevel>> read() const { return readAuthoredLayer(dir.string(), inflectionsFrom(*wordnet)); }
  // `folder` is declared before `dir` and members are initialised in declaration order, so
  // `folder.path()` exists when `dir` is built.
  const test::TempDir folder;
  const fs::path dir = folder.path();
};

// Renames the id and rewrites the example to contain it, so the headword rule still passes. Nuance
// and senses are cut off because their options and sentences name watch.
std::string entryFor(const std::string& id) {
  std::string line = replaced(WATCH, "\"id\":\"watch\"", "\"id\":\"" + id + "\"");
  line = replaced(line, EXAMPLE, "The " + id + " is here.");
  return line.substr(0, line.find(R"(,"nuance")")) + "}";
}

// The author is always "author-a", and the reviewer defaults to someone else. Passing "author-a"
// as reviewer triggers the self-review rule.
std::string verdict(const std::string& id, const char* verdict, const char* reviewer = "reviewer-b") {
  return std::string(R"({"id":")") + id + R"(","verdict":")" + verdict +
         R"(","points":[],"reason":"checked","reviewer":")" + reviewer + R"(","author":"author-a"})";
}

TEST_F(LayerFolder, AFailingLineStopsTheBuildWithFileLineIdAndRule) {
  testing::writeText(dir / "lv01.jsonl", WATCH + "\n\n" + replaced(entryFor("cat"), "腕時計", "watch") + "\n");
  Result<std::vector<AuthoredLevel>> layer = read();
  ASSERT_FALSE(layer.ok());
  EXPECT_NE(layer.error().find("lv01.jsonl:3: cat: gloss: ASCII letters"), std::string::npos) << layer.error();

  testing::writeText(dir / "lv01.jsonl", WATCH + "\n");
  testing::writeText(dir / "lv02.jsonl", entryFor("cat") + "\n" + WATCH + "\n");
  layer = read();
  ASSERT_FALSE(layer.ok());
  // The same id in two level files stops the build at the second occurrence and points back to the
  // first.
  EXPECT_NE(layer.error().find("lv02.jsonl:2: watch: written twice (first at "), std::string::npos) << layer.error();
}

TEST_F(LayerFolder, VerdictsByOthersCountAndTheLaterLineStands) {
  testing::writeText(dir / "lv01.jsonl", WATCH + "\n" + entryFor("cat") + "\n");
  // watch gets "fail" then "pass"; the later line must be the one that stands.
  testing::writeText(dir / "lv01.review.jsonl", verdict("watch", "fail") + "\n" + verdict("watch", "pass") + "\n" +
                                                    verdict("cat", "fail") + "\n");
  Result<std::vector<AuthoredLevel>> layer = read();
  ASSERT_TRUE(layer.ok()) << layer.error();
  // The entry file and its review file both belong to level 1 and make a single level.
  ASSERT_EQ(layer->size(), 1u);
  EXPECT_EQ((*layer)[0].level, 1);
  EXPECT_TRUE((*layer)[0].verdicts.at("watch").pass);
  EXPECT_FALSE((*layer)[0].verdicts.at("cat").pass);

  testing::writeText(dir / "lv01.review.jsonl", verdict("watch", "pass", "author-a") + "\n");
  layer = read();
  ASSERT_FALSE(layer.ok());
  EXPECT_NE(layer.error().find("lv01.review.jsonl:1: watch: reviewed by its own author"), std::string::npos)
      << layer.error();

  // This line has no trailing newline and is still read and rejected.
  testing::writeText(dir / "lv01.review.jsonl", R"({"id":"watch","verdict":"ok","reviewer":"b","author":"a"})");
  layer = read();
  ASSERT_FALSE(layer.ok());
  EXPECT_NE(layer.error().find("verdict: must be \"pass\" or \"fail\""), std::string::npos) << layer.error();
}

TEST_F(LayerFolder, AuditsAreCountedAndABadAuditLineStopsTheBuild) {
  // Three verdicts around a blank line give total 3 and passing 2. dog counts even though no entry
  // for it exists here.
  testing::writeText(dir / "audit-lv01-seed1.jsonl",
                     verdict("watch", "pass", "auditor") + "\n" + verdict("cat", "fail", "auditor") + "\n\n" +
                         verdict("dog", "pass", "auditor") + "\n");
  testing::writeText(dir / "lv01.jsonl", WATCH + "\n");  // not an audit
  Result<std::vector<AuthoredAudit>> audits = readAuthoredAudits(dir.string());
  ASSERT_TRUE(audits.ok()) << audits.error();
  // Only the audit-named file is counted; lv01.jsonl in the same folder is ignored.
  ASSERT_EQ(audits->size(), 1u);
  EXPECT_EQ((*audits)[0].file, "audit-lv01-seed1.jsonl");
  EXPECT_EQ((*audits)[0].passing, 2);
  EXPECT_EQ((*audits)[0].total, 3);

  // One bad line in any audit file fails the whole read.
  testing::writeText(dir / "audit-lv02-seed2.jsonl", verdict("cat", "maybe", "auditor") + "\n");
  audits = readAuthoredAudits(dir.string());
  ASSERT_FALSE(audits.ok());
  EXPECT_NE(audits.error().find("audit-lv02-seed2.jsonl:1: cat: verdict: must be"), std::string::npos)
      << audits.error();
}

TEST_F(LayerFolder, NoFolderIsAnEmptyLayer) {
  // A missing folder is an empty layer, not an error, so no inflections are needed.
  Result<std::vector<AuthoredLevel>> layer = readAuthoredLayer((dir / "none").string(), {});
  ASSERT_TRUE(layer.ok());
  EXPECT_TRUE(layer->empty());
}

// Gives a generated gloss, two sections and no example, so the merge shows up as changes to those
// fields.
BuiltEntry generated(const std::string& id) {
  BuiltEntry e;
  e.id = id;
  e.gloss = "【名】生成";
  e.sections = {{"コア1行", "**" + id + "**"}, {"辞書全義", "【名-1】生成"}};
  return e;
}

// Built directly, without `checkAuthoredLine`. The absolute `file` lets the report test check that
// only the file's base name is shown.
AuthoredEntry authored(const std::string& id, int line) {
  AuthoredEntry e;
  e.file = "/somewhere/data/authored/lv01.jsonl";
  e.line = line;
  e.id = id;
  e.gloss = "【動】見守る";
  e.core = "**目を向け続ける**";
  e.usage = {"**watch out**：気をつける", "**watch TV**：テレビを見る"};
  e.exampleEnglish = "We watched the birds.";
  e.exampleJapanese = "私たちは鳥を眺めた。";
  return e;
}

TEST(AuthoredMerge, PassingEntriesBecomeCoreImageEntriesWithTheirQuestions) {
  std::vector<BuiltEntry> built = {generated("watch"), generated("see"), generated("cat"), generated("dog")};
  std::map<std::string, Relation, std::less<>> relations;
  relations["watch"].kin = {"watchful"};
  relations["watch"].nuance = Nuance{"似た語のうち「**見る**」にいちばん近いのは？", {"watch", "see"}, {1}, 0};
  relations["see"].nuance = Nuance{"generated", {"see", "watch", "look"}, {1}, 0};
  relations["dog"].nuance = Nuance{"generated", {"dog", "cat", "see"}, {1, 2}, 0};

  AuthoredLevel level;
  level.level = 1;
  AuthoredEntry watch = authored("watch", 1);
  watch.etymology = {"古英語から"};
  watch.rivals = {"**watch** と **see**"};
  watch.nuance = Nuance{"**目で追う**", {"look", "watch", "see", "gaze"}, {}, 1};
  watch.senses = SenseSet{{"見る", "腕時計", "見張り"}, {{1, "My watch stopped.", "時計が止まった。"}}};
  // ghost and phantom are not in `built`; gone has a verdict but no entry; cat and phantom have no
  // verdict.
  level.entries = {watch, authored("see", 2), authored("cat", 3), authored("ghost", 4), authored("dog", 5),
                   authored("phantom", 6)};
  level.verdicts = {{"watch", {true, "lv01.review.jsonl", 1}},
                    {"see", {false, "lv01.review.jsonl", 2}},
                    {"ghost", {true, "lv01.review.jsonl", 3}},
                    {"dog", {true, "lv01.review.jsonl", 4}},
                    {"gone", {true, "/x/lv01.review.jsonl", 5}}};
  // Updates `built` and `relations` in place and returns the counts and problem lists.
  AuthoredFigures figures = mergeAuthoredLayer({level}, built, relations);

  const BuiltEntry& w = built[0];
  EXPECT_EQ(w.gloss, "【動】見守る");
  // The example is the English and the Japanese joined by a newline.
  EXPECT_EQ(w.example, "We watched the birds.\n私たちは鳥を眺めた。");
  // Four sections in a fixed order: core image, etymology, nuance, usage. List items get "- " and
  // are joined by newlines.
  ASSERT_EQ(w.sections.size(), 4u);
  EXPECT_EQ(w.sections[0].heading, "コアイメージ");
  EXPECT_EQ(w.sections[0].body, "**目を向け続ける**");
  EXPECT_EQ(w.sections[1].heading, "語源の解剖");
  EXPECT_EQ(w.sections[1].body, "- 古英語から");
  EXPECT_EQ(w.sections[2].heading, "類語との境界線（ニュアンス）");
  EXPECT_EQ(w.sections[3].heading, "実戦・使い方");
  EXPECT_EQ(w.sections[3].body, "- **watch out**：気をつける\n- **watch TV**：テレビを見る");
  // The authored nuance replaces the generated one; h holds the wrong options that are
  // dictionary ids (gaze is not one); the kin stays.
  ASSERT_TRUE(relations["watch"].nuance.has_value());
  EXPECT_EQ(relations["watch"].nuance->prompt, "**目で追う**");
  EXPECT_EQ(relations["watch"].nuance->answer, 1);
  // Options are look(0), watch(1), see(2), gaze(3). The answer is 1 and only see is in `built`, so
  // the other wrong options hold {2}, while look and gaze go to `unknownOptions` below.
  EXPECT_EQ(relations["watch"].nuance->rivals, (std::vector<int>{2}));
  ASSERT_TRUE(relations["watch"].senses.has_value());
  EXPECT_EQ(relations["watch"].senses->questions[0].english, "My watch stopped.");
  EXPECT_EQ(relations["watch"].kin, (std::vector<std::string>{"watchful"}));
  // A merged word without optional keys has the core image and the usage only, and keeps
  // none of the generated questions.
  ASSERT_EQ(built[3].sections.size(), 2u);
  EXPECT_EQ(built[3].sections[0].heading, "コアイメージ");
  EXPECT_EQ(built[3].sections[1].heading, "実戦・使い方");
  EXPECT_FALSE(relations["dog"].nuance.has_value());
  // Failed and unreviewed entries are not merged.
  EXPECT_EQ(built[1].gloss, "【名】生成");
  EXPECT_EQ(relations["see"].nuance->prompt, "generated");
  // cat has no verdict, so its generated entry keeps its empty example.
  EXPECT_TRUE(built[2].example.empty());

  ASSERT_EQ(figures.levels.size(), 1u);
  const AuthoredLevelFigures& f = figures.levels[0];
  // 4 reviewed (watch, see, ghost, dog; gone has no entry), 3 passing, 1 failed, 2 awaiting (cat,
  // phantom). Only 2 are merged, because ghost passed but has no generated entry.
  EXPECT_EQ(f.entries, 6);
  EXPECT_EQ(f.reviewed, 4);
  EXPECT_EQ(f.passing, 3);
  EXPECT_EQ(f.failed, 1);
  EXPECT_EQ(f.awaiting, 2);
  EXPECT_EQ(f.merged, 2);
  EXPECT_EQ(f.example, 2);
  EXPECT_EQ(f.nuance, 1);
  EXPECT_EQ(f.senses, 1);
  EXPECT_EQ(f.senseQuestions, 1);
  // Unknown ids are reported whether or not they were reviewed.
  EXPECT_EQ(figures.missing, (std::vector<std::string>{"lv01.jsonl:4 ghost", "lv01.jsonl:6 phantom"}));
  EXPECT_EQ(figures.unknownOptions, (std::vector<std::string>{"lv01.jsonl:1 watch: look", "lv01.jsonl:1 watch: gaze"}));
  // The verdict's path "/x/…" is reduced to its file name.
  EXPECT_EQ(figures.staleVerdicts, (std::vector<std::string>{"lv01.review.jsonl:5 gone"}));

  std::string report = authoredReportMarkdown(figures);
  // Columns follow the figures: entries, reviewed, passing, failed, awaiting, merged, example,
  // nuance, senses, sense questions.
  EXPECT_NE(report.find("| lv01.jsonl | 6 | 4 | 3 | 1 | 2 | 2 | 2 | 1 | 1 | 1 |"), std::string::npos) << report;
  EXPECT_NE(report.find("- lv01.jsonl:4 ghost\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("/somewhere"), std::string::npos) << "the report names no checkout path";
}

TEST(AuthoredMerge, RelationsFileCarriesTheAnswerAndTheSenses) {
  std::map<std::string, Relation, std::less<>> relations;
  relations["watch"].nuance = Nuance{"**目で追う**", {"see", "watch", "look"}, {0, 2}, 1};
  relations["watch"].senses = SenseSet{{"見る", "腕時計", "見張り"}, {{1, "My watch stopped.", "時計が止まった。"}}};
  relations["watch"].kin = {"watchful"};
  relations["run"].senses = SenseSet{{"走る", "営む", "流れる"}, {{0, "I run.", "私は走る。"}}};
  // Only the listed ids are written, in the given order, one per line and separated by ",\n". `h`
  // carries the other wrong options, and a word with no nuance or kin (run) writes only `s`.
  EXPECT_EQ(writeRelations({"watch", "run"}, relations),
            "{\"version\":1,\"words\":{\n"
            R"("watch":{"n":{"q":"**目で追う**","o":["see","watch","look"],"a":1,"h":[0,2]},)"
            R"("s":{"o":["見る","腕時計","見張り"],"q":[{"i":1,"e":"My watch stopped.","j":"時計が止まった。"}]},"k":["watchful"]},)"
            "\n"
            R"("run":{"s":{"o":["走る","営む","流れる"],"q":[{"i":0,"e":"I run.","j":"私は走る。"}]}})"
            "\n}}\n");
}

}  // namespace
}  // namespace tesmel::tool
