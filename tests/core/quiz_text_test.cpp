/*
 * Tests the text rules the quiz builds on: the group read from a gloss's leading marker, the split
 * of a gloss into bracket-free fragments, the core of a fragment, whether two fragments clash, the
 * display text, and the checks for glosses that leak or name a word. The u helper turns UTF-8
 * literals into the UTF-16 strings these functions take. The fragments helper turns results back
 * into UTF-8 so expectations stay readable.
 */
#include "engine/core/quiz_text.h"

#include <gtest/gtest.h>

#include "engine/core/utf16.h"

namespace tesmel::core {
namespace {

std::u16string u(std::string_view utf8) { return toUtf16(utf8); }

// Converts each fragment back to UTF-8 so it compares against plain literals.
std::vector<std::string> fragments(std::string_view gloss) {
  std::vector<std::string> out;
  for (const auto& fragment : quizFragments(u(gloss))) out.push_back(toUtf8(fragment));
  return out;
}

// Only a marker at the very start is read, and only its first component before ・. An empty marker,
// an unclosed one, one placed after text, or an unlisted one gives other. A digit after the name,
// as in 名2, still reads as noun.
TEST(QuizGroup, FollowsTheFirstMarkerOnly) {
  const struct {
    const char* gloss;
    QuizGroup group;
  } cases[] = {
      {"【名・動】台", QuizGroup::noun},      {"【自動】走る", QuizGroup::verb},
      {"【他】置く", QuizGroup::verb},        {"【形動】静か", QuizGroup::adjective},
      {"【副】速く", QuizGroup::adverb},      {"【代名】彼", QuizGroup::other},
      {"【助動】できる", QuizGroup::other},   {"【前副】上に", QuizGroup::other},
      {"【】空", QuizGroup::other},           {"机【名】", QuizGroup::other},
      {"【名 閉じない", QuizGroup::other},    {"【略】略語／【名】机", QuizGroup::other},
      {"【数】一", QuizGroup::other},         {"【名2・動2】台", QuizGroup::noun},
  };
  for (const auto& c : cases) EXPECT_EQ(quizGroup(u(c.gloss)), c.group) << c.gloss;
}

TEST(QuizFragments, DropBracketsAndSplitAtSeparators) {
  using V = std::vector<std::string>;
  // Markers vanish and 、 and ／ split. An unclosed opener keeps its inner text, and a stray closer
  // acts as a split.
  EXPECT_EQ(fragments("【名】机、台／【動】置く"), (V{"机", "台", "置く"}));
  EXPECT_EQ(fragments("【名】（未完の括弧、机"), (V{"未完の括弧", "机"}));
  EXPECT_EQ(fragments("【形】はやい）遅い"), (V{"はやい", "遅い"}));
  EXPECT_EQ(fragments("【名】"), V{});
  EXPECT_EQ(fragments("見（られ）る"), V{"見る"});
  // Full-width opener closed by the ASCII closer of the same kind.
  EXPECT_EQ(fragments("見（られ)る"), V{"見る"});
  // The nearest closer of the kind ends the bracket, swallowing other kinds inside.
  EXPECT_EQ(fragments("a（b〔c（d）e〕f）g"), (V{"ae", "f", "g"}));
  // Spaces split as well, and a repeated fragment is kept only once.
  EXPECT_EQ(fragments("机、机 台"), (V{"机", "台"}));
  // Both the full-width and the ASCII tilde become 〜, and no split happens at them.
  EXPECT_EQ(fragments("～に置く~する"), V{"〜に置く〜する"});
  EXPECT_EQ(fragments("a;b；c。d\te\nf\rg　h,i，j・k"), (V{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}));
}

TEST(QuizFragments, CountSurrogatesAsUnitsOfText) {
  // U+20BB7 (𠮷) is two units: no class, kept verbatim in fragments, no core.
  EXPECT_EQ(fragments("【名】𠮷野、家"), (std::vector<std::string>{"𠮷野", "家"}));
  // The core skips the two-unit character and keeps the kanji after it, and a lone 𠮷 has an empty
  // core.
  EXPECT_EQ(toUtf8(quizCore(u("𠮷野"))), "野");
  EXPECT_EQ(toUtf8(quizCore(u("𠮷"))), "");
  EXPECT_EQ(quizDisplayText(u("【名】𠮷")), u("𠮷"));
}

// Pins the core of each fragment. Hiragana-only fragments and full-width Latin give an empty core.
// Katakana with long-vowel marks, 々 and ASCII with digits are kept whole.
TEST(QuizCore, KeepsMeaningUnits) {
  const struct {
    const char* fragment;
    const char* core;
  } cases[] = {
      {"〜の下に", "下"},   {"私たちの", "私"},   {"メモすること", "メモ"}, {"コーヒー", "コーヒー"},
      {"うわー", ""},       {"ＡＢ", ""},         {"人々", "人々"},         {"CD2枚", "CD2枚"},
      {"カ・ー", "カ"},     {"ケーキーー", "ケーキーー"},
  };
  for (const auto& c : cases) EXPECT_EQ(toUtf8(quizCore(u(c.fragment))), c.core) << c.fragment;
}

// Each pair is checked in both orders, so the clash test must be symmetric. A shared stem such as
// 大切 clashes. A bare prefix such as はや against はやい, or 机 against 机の上, does not.
TEST(QuizFragmentsClash, MadeUpExamples) {
  const struct {
    const char* a;
    const char* b;
    bool clash;
  } cases[] = {
      {"大切な", "大切に", true},       {"書きとめる", "書きこむ", true}, {"はやい", "とてもはやい", true},
      {"上る", "上がる", true},         {"ビール", "ビール瓶", true},     {"はや", "はやい", false},
      {"机", "机の上", false},          {"机", "机", true},               {"あいう", "xあいうx", true},
      {"ab", "ba", false},              {"うわー", "わーい", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quizFragmentsClash(u(c.a), u(c.b)), c.clash) << c.a << " / " << c.b;
    EXPECT_EQ(quizFragmentsClash(u(c.b), u(c.a)), c.clash) << c.b << " / " << c.a;
  }
}

// Markers are removed and leading separators and trailing spaces and 、 are trimmed. A gloss that
// would become empty, or whose marker never closes, is shown unchanged.
TEST(QuizDisplayText, RemovesMarkersAndTrims) {
  const struct {
    const char* gloss;
    const char* shown;
  } cases[] = {
      {"【名】机、台／【動】置く", "机、台／置く"},
      {"【名】／机", "机"},
      {"【名】", "【名】"},
      {"机【名", "机【名"},
      {"【名】 机、 ", "机"},
      {"【名【形】机", "机"},
      {"【名】】机", "】机"},
  };
  for (const auto& c : cases) EXPECT_EQ(toUtf8(quizDisplayText(u(c.gloss))), c.shown) << c.gloss;
}

TEST(QuizWordHints, LeakSharedHeadAndNaming) {
  // The leak check lowers ASCII only and looks for the headword anywhere. An empty headword always
  // counts as leaked.
  EXPECT_TRUE(quizGlossLeaksWord(u("【名】AlphaBet"), u("ALPHA")));
  EXPECT_TRUE(quizGlossLeaksWord(u("【名】机"), u("")));
  EXPECT_FALSE(quizGlossLeaksWord(u("【名】ＡＬＰＨＡ"), u("alpha")));  // full-width letters are not lowered

  // English runs are lowered and split at anything that is not an ASCII letter, digits included.
  EXPECT_EQ(quizEnglishRuns(u("Go の過去形、went2x")), (std::vector<std::u16string>{u"go", u"went", u"x"}));
  // The head shared must be at least the given length: write and written share "writ", but the
  // three-letter "wri" is too short for 4.
  EXPECT_TRUE(quizSharesHead(u("written"), u("【動】writeの過去分詞"), 4));
  EXPECT_FALSE(quizSharesHead(u("wri"), u("【動】write"), 4));  // the headword's run is too short
  EXPECT_TRUE(quizSharesHead(u("drier [dryer]"), u("dryness"), 3));

  const struct {
    const char* gloss;
    bool names;
  } cases[] = {
      {"goの過去形", true},         {"go の過去分詞", true},      {"Mr. の略", true},
      {"meの１人称", true},         {"＝damn", true},              {"= 　damn", true},
      {"（PCの）画面", false},      {"電力のSI単位", false},       {"goの意味", false},
      {"＝２", false},              {"go.. の過去", false},        {"go", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quizNamesAnotherWord(u(c.gloss)), c.names) << c.gloss;

  // A hint is shown when the gloss names another word, such as a plural or a base form, or when it
  // shares a head with the headword.
  EXPECT_TRUE(quizShowsWordHint(u("【名】alphaの複数形"), u("juliet")));
  EXPECT_TRUE(quizShowsWordHint(u("【動】goneの原形"), u("going")));  // "gon" and "goi" differ; it names gone
  EXPECT_TRUE(quizShowsWordHint(u("【名】wri-ting"), u("write")));  // shares "wri"
  EXPECT_FALSE(quizShowsWordHint(u("【名】机"), u("desk")));
}

}  // namespace
}  // namespace tesmel::core
