/*
 * Tests the quiz engine end to end: the 32-bit FNV-1a hash, the seed built from a word id and a
 * count, the QuizRng stream and its bounded draws, QuizIndex's choice and shuffle of three
 * distractors, and the rating of an answer. Worked values pin exact outputs, so any change to
 * hashing, seeding or drawing fails here first. QuizIndex is also checked against plainQuestion, a
 * direct rewrite of the rules over the public text functions. For the two to match on generated
 * dictionaries, both must consume QuizRng draws in the same order. The entry helpers come from the
 * quiz fixture header.
 */
#include "engine/core/quiz.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "tests/core/quiz_fixture.h"

#include "engine/core/utf16.h"

namespace tesmel::core {
namespace {

// Collects option ids in shown order, so a test can compare a whole arrangement in one check.
std::vector<std::string> optionIds(const QuizQuestion& question) {
  std::vector<std::string> ids;
  for (const QuizOption& option : question.options) ids.push_back(option.id);
  return ids;
}

// The empty string mixes in no bytes and so returns the start value 2166136261 unchanged. The
// other cases pin the exact output for ASCII input and for a multibyte character.
TEST(Fnv1a32, WorkedValues) {
  EXPECT_EQ(fnv1a32(""), 2166136261U);
  EXPECT_EQ(fnv1a32("a"), 3826002220U);
  EXPECT_EQ(fnv1a32("abc"), 440920331U);
  EXPECT_EQ(fnv1a32("語"), 651611419U);
}

// Only the low 32 bits of the count reach the seed: 1<<32 gives the same seed as 0. Counts 1 and
// 256 still differ, so bits above the lowest byte do matter.
TEST(QuizSeed, WorkedValuesAndLow32Bits) {
  EXPECT_EQ(quizSeed("abc", 0), 4010028731U);
  EXPECT_EQ(quizSeed("abc", 1), 2664951722U);
  EXPECT_EQ(quizSeed("abc", 256), 2954722160U);
  EXPECT_EQ(quizSeed("alpha", 1), 2138512970U);
  EXPECT_EQ(quizSeed("abc", std::uint64_t{1} << 32), quizSeed("abc", 0));
}

// Seeds 0 and 1 pin the exact stream, and seed 0 still yields varied values. On a fresh seed-1
// generator, below(n) for n = 10, 4, 3, 2, 1 gives 7, 1, 2, 1, 0, each under its bound.
TEST(QuizRng, WorkedSequences) {
  QuizRng zero(0);
  for (const std::uint32_t expected : {1144304738U, 1416247U, 958946056U, 627933444U, 2007157716U}) {
    EXPECT_EQ(zero.next(), expected);
  }
  QuizRng one(1);
  for (const std::uint32_t expected : {2693262067U, 11749833U, 2265367787U, 4213581821U, 4159151403U}) {
    EXPECT_EQ(one.next(), expected);
  }
  QuizRng drawn(1);
  const std::uint32_t ns[] = {10, 4, 3, 2, 1};
  const std::uint32_t expected[] = {7, 1, 2, 1, 0};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(drawn.below(ns[i]), expected[i]);
}

// below(1) can only answer 0, yet it consumes one next() like any other draw. b skips one value by
// hand and then agrees with a. This keeps the draw count fixed whatever the pool size, which
// plainQuestion and the index both depend on.
TEST(QuizRng, BelowOneStillAdvances) {
  QuizRng a(1);
  QuizRng b(1);
  EXPECT_EQ(a.below(1), 0U);
  b.next();
  EXPECT_EQ(a.next(), b.next());
}

// With seed quizSeed("alpha", 1), alpha's own text 机 lands in the last slot, so correctIndex is 3.
TEST(QuizIndex, WorkedQuestion) {
  const std::vector<Word> words = elevenEntries();
  const QuizIndex index(words);
  const auto question = index.question("alpha", quizSeed("alpha", 1));
  ASSERT_TRUE(question);
  EXPECT_EQ(optionIds(*question), (std::vector<std::string>{"lima", "charlie", "echo", "alpha"}));
  EXPECT_EQ(question->options[0].text, "天井");
  EXPECT_EQ(question->options[1].text, "窓");
  EXPECT_EQ(question->options[2].text, "床");
  EXPECT_EQ(question->options[3].text, "机");
  EXPECT_EQ(question->correctIndex, 3U);
}

// Each case names the reason the three-argument overload reports. Lookup by id is case-sensitive,
// so ALPHA is unknown. Levels 0 and 13 fall outside 1 to 12. A gloss that shows its headword, even
// in another case, is refused as a hint, and so is an empty headword.
TEST(QuizIndex, RefusesWordsThatCannotBeAskedFairly) {
  std::vector<Word> words = elevenEntries();
  words.push_back(quizEntry("zero", 0, "【名】零"));
  words.push_back(quizEntry("thirteen", 13, "【名】十三"));
  words.push_back(quizEntry("mike", 3, "【名】MIKEの机"));  // its own headword, in another case
  Word empty = quizEntry("empty", 3, "【名】空");
  empty.word = "";
  words.push_back(empty);
  const QuizIndex index(words);
  const struct {
    const char* id;
    QuizRefusal refusal;
  } cases[] = {
      {"nobody", QuizRefusal::unknownWord}, {"ALPHA", QuizRefusal::unknownWord}, {"zero", QuizRefusal::level},
      {"thirteen", QuizRefusal::level},     {"mike", QuizRefusal::hint},         {"empty", QuizRefusal::hint},
      {"juliet", QuizRefusal::hint},
      // The only verb: no candidate in its group at any distance.
      {"hotel", QuizRefusal::tooFewDistractors},
  };
  for (const auto& c : cases) {
    // question fills refusal only when it returns nothing, which is the path every case here
    // takes.
    QuizRefusal refusal{};
    EXPECT_FALSE(index.question(c.id, 7, refusal)) << c.id;
    EXPECT_EQ(refusal, c.refusal) << c.id;
  }
}

// Across 200 seeds, no refused or out-of-range word is ever offered as a distractor, so level and
// hint filters apply to candidates as well as to the asked word.
TEST(QuizIndex, NeverOffersHintWordsOrOutOfRangeLevels) {
  std::vector<Word> words = elevenEntries();
  words.push_back(quizEntry("zero", 0, "【名】零"));
  const QuizIndex index(words);
  for (std::uint32_t seed = 0; seed < 200; ++seed) {
    const auto question = index.question("alpha", seed);
    ASSERT_TRUE(question);
    for (const QuizOption& option : question->options) {
      EXPECT_NE(option.id, "juliet");
      EXPECT_NE(option.id, "zero");
      EXPECT_NE(option.id, "golf");   // clashes with alpha (机)
      EXPECT_NE(option.id, "kilo");   // its text 窓 is claimed by charlie first
      EXPECT_NE(option.id, "hotel");  // another group
    }
  }
}

TEST(QuizIndex, FirstOfEqualTextsClaimsItEvenWhenDiscarded) {
  // a1 and a2 show the same text, and so do b1 and b2. Only the first of each, in merged
  // order, is ever offered, even when a clash with a chosen distractor discards it.
  const std::vector<Word> words = {
      quizEntry("ask", 5, "【名】本"),        quizEntry("a1", 5, "【名】大切な"), quizEntry("b1", 5, "【名】大切に"),
      quizEntry("a2", 5, "【名】大切な"),     quizEntry("b2", 5, "【名】大切に"), quizEntry("c", 4, "【名】山"),
      quizEntry("d", 6, "【名】川"),          quizEntry("e", 7, "【名】海"),
  };
  const QuizIndex index(words);
  // Seeds vary the pool draws, so any seed that offers a2 or b2, or both a1 and b1, fails.
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    const auto question = index.question("ask", seed);
    ASSERT_TRUE(question);
    int important = 0;
    for (const QuizOption& option : question->options) {
      EXPECT_NE(option.id, "a2");
      EXPECT_NE(option.id, "b2");
      if (option.id == "a1" || option.id == "b1") ++important;
    }
    EXPECT_LE(important, 1) << "a1 and b1 clash (stem 大切) and are never shown together";
  }
}

TEST(QuizIndex, DistancesReachTheFarEndOfTheLevels) {
  // Level 1 reaches level 12 on its upper side only, and level 12 level 1 on its lower side.
  const std::vector<Word> words = {
      quizEntry("low", 1, "【副】速く"), quizEntry("x1", 12, "【副】遅く"), quizEntry("high", 12, "【副】再び"), quizEntry("y1", 1, "【副】既に"),
  };
  const QuizIndex index(words);
  // Each asked word has one candidate at its own level and two at the far end, so three
  // distractors need distance 11. For low, y1 is at level 1 and high and x1 are at 12. Sorting
  // makes the check independent of the final shuffle.
  for (const char* asked : {"low", "high"}) {
    const auto question = index.question(asked, 3);
    ASSERT_TRUE(question) << asked;
    std::vector<std::string> ids = optionIds(*question);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"high", "low", "x1", "y1"}));
  }
}

// After ASCII lowering, has, hav2 and w4 all contain "have" and are skipped. That leaves exactly
// writ, w1, w2 and w3, so every seed must still yield a question.
TEST(QuizIndex, DistractorsSkipInflectionsOfTheAskedWord) {
  const std::vector<Word> words = {
      quizEntry("have", 3, "【動】持つ"),          quizEntry("has", 3, "【動】haveの3人称単数現在形"),
      quizEntry("hav2", 3, "【動】Haveする"),     quizEntry("writ", 3, "【動】書く"),
      quizEntry("w1", 3, "【動】走る"),           quizEntry("w2", 3, "【動】泳ぐ"),
      quizEntry("w3", 3, "【動】飛ぶ"),           quizEntry("w4", 3, "【動】havenを探す"),
  };
  const QuizIndex index(words);
  for (std::uint32_t seed = 0; seed < 100; ++seed) {
    const auto question = index.question("have", seed);
    ASSERT_TRUE(question);
    for (const QuizOption& option : question->options) {
      EXPECT_NE(option.id, "has");
      EXPECT_NE(option.id, "hav2");
      EXPECT_NE(option.id, "w4");  // "haven" contains "have"
    }
  }
}

// Two separately built indexes agree for every seed, including the largest 32-bit value, so a
// question depends only on the words, the id and the seed.
TEST(QuizIndex, SameInputsSameQuestion) {
  const std::vector<Word> words = elevenEntries();
  const QuizIndex a(words);
  const QuizIndex b(words);
  for (std::uint32_t seed : {0U, 1U, 99U, 4294967295U}) EXPECT_EQ(a.question("charlie", seed), b.question("charlie", seed));
}

// The question rules written out plainly over the public text rules, without interning
// or filters, to hold the index's shortcuts to.
std::optional<QuizQuestion> plainQuestion(const std::vector<Word>& words, std::string_view id, std::uint32_t seed) {
  // Words clash when any fragment of one gloss clashes with any fragment of the other. The cost is
  // quadratic in fragments, which is acceptable for a reference.
  const auto clash = [](const Word& a, const Word& b) {
    for (const auto& x : quizFragments(toUtf16(a.gloss))) {
      for (const auto& y : quizFragments(toUtf16(b.gloss))) {
        if (quizFragmentsClash(x, y)) return true;
      }
    }
    return false;
  };
  // The same test, levels 1 to 12 and no headword hint, guards the asked word and every candidate.
  const auto usable = [](const Word& w) {
    return w.level >= 1 && w.level <= 12 && !quizShowsWordHint(toUtf16(w.gloss), toUtf16(w.word));
  };
  // Takes the first entry with the id, so with duplicate ids the first one wins.
  std::size_t p = 0;
  while (p < words.size() && words[p].id != id) ++p;
  if (p == words.size() || !usable(words[p])) return std::nullopt;
  const Word& q = words[p];
  const std::u16string head = lowerAscii(toUtf16(q.word));
  // The answer's own display text is claimed first, so no distractor can show the same text as the
  // answer.
  std::vector<std::u16string> claimed = {quizDisplayText(toUtf16(q.gloss))};
  std::vector<std::size_t> chosen;
  QuizRng rng(seed);
  // Distances 0 to 11 reach every level from 1 to 12. Distance 0 looks only at the same level, and
  // each later distance looks one step further below and above. The search stops at the first
  // distance that completes three distractors.
  for (int d = 0; d <= 11 && chosen.size() < 3; ++d) {
    std::vector<std::size_t> pool;
    for (std::size_t c = 0; c < words.size(); ++c) {
      const Word& w = words[c];
      const bool level = w.level == q.level - d || (d > 0 && w.level == q.level + d);
      if (!level || !usable(w) || quizGroup(toUtf16(w.gloss)) != quizGroup(toUtf16(q.gloss)) || c == p) continue;
      const std::u16string gloss = toUtf16(w.gloss);
      if (lowerAscii(gloss).find(head) != std::u16string::npos) continue;
      if (!quizEnglishRuns(gloss).empty() && quizSharesHead(toUtf16(q.word), gloss, QUIZ_OTHER_HEAD)) continue;
      if (clash(q, w)) continue;
      const std::u16string shown = quizDisplayText(gloss);
      // Texts are claimed while the pool is built, before any draw. A later entry with the same
      // text stays excluded even if the claiming entry is then discarded by a clash.
      if (std::find(claimed.begin(), claimed.end(), shown) != claimed.end()) continue;
      claimed.push_back(shown);
      pool.push_back(c);
    }
    // Draws without replacement by swapping the last entry into the drawn slot. A drawn candidate
    // that clashes with one already chosen is dropped but still used up a draw. Entries left in
    // the pool are abandoned once three are chosen.
    while (chosen.size() < 3 && !pool.empty()) {
      const std::uint32_t j = rng.below(static_cast<std::uint32_t>(pool.size()));
      const std::size_t taken = pool[j];
      pool[j] = pool.back();
      pool.pop_back();
      if (std::none_of(chosen.begin(), chosen.end(), [&](std::size_t o) { return clash(words[taken], words[o]); })) {
        chosen.push_back(taken);
      }
    }
  }
  if (chosen.size() < 3) return std::nullopt;
  // The answer starts in slot 0. The loop then walks i = 3, 2, 1 and swaps slot i with a slot at
  // or below it, using below(4), below(3) and below(2) from the same generator that chose the
  // distractors.
  std::array<std::size_t, 4> order = {p, chosen[0], chosen[1], chosen[2]};
  for (std::uint32_t i = 3; i >= 1; --i) std::swap(order[i], order[rng.below(i + 1)]);
  QuizQuestion question;
  for (std::size_t i = 0; i < 4; ++i) {
    // Shows each gloss's display text converted back to UTF-8. correctIndex records where the
    // asked entry landed.
    question.options[i] = {std::string(words[order[i]].id), toUtf8(quizDisplayText(toUtf16(words[order[i]].gloss)))};
    if (order[i] == p) question.correctIndex = i;
  }
  return question;
}

// A made-up dictionary dense in look-alike meanings, repeated texts, brackets and hints.
struct GeneratedDictionary {
  // Holds each word's id at 2*i and its gloss at 2*i+1; the words below copy from these pairs.
  std::vector<std::string> texts;
  std::vector<Word> words;

  explicit GeneratedDictionary(std::size_t count) {
    const char* const markers[] = {"名", "形", "動", "副", "代名", "名・動", "他動"};
    const char* const meanings[] = {"大切な", "大切に", "書きとめる", "書きこむ", "はやい", "とてもはやい", "上る",
                                    "上がる", "ビール", "ビール瓶", "机", "机の上", "見（られ）る", "～に置く",
                                    "コーヒー", "うわー", "人々", "𠮷野", "主要な", "窓", "床", "天井", "屋根",
                                    // Longer than the fragments whose inner texts are listed.
                                    "とても大切な書きとめる机の上の窓", "ビール瓶とコーヒーの置き場所の一つ"};
    const char* const hints[] = {"goの過去形", "＝damn", "Mr.の略"};
    // A fixed-seed linear congruential step makes the dictionary identical on every run. It uses
    // the bits above the lowest eight, taken modulo n.
    std::uint32_t state = 12345;
    const auto next = [&](std::uint32_t n) {
      state = state * 1664525U + 1013904223U;
      return (state >> 8) % n;
    };
    texts.reserve(count * 2);
    // Every gloss is drawn before any level, so adding a gloss draw shifts all later levels.
    for (std::size_t i = 0; i < count; ++i) {
      std::string id = "w" + std::to_string(i);
      std::string gloss = std::string("【") + markers[next(7)] + "】";
      const std::uint32_t parts = 1 + next(3);
      for (std::uint32_t k = 0; k < parts; ++k) {
        // Parts are joined by 、, or one time in four by a new 【形】 section.
        if (k > 0) gloss += next(4) == 0 ? "／【形】" : "、";
        // One part in forty is a hint phrase instead of a meaning.
        gloss += next(40) == 0 ? hints[next(3)] : meanings[next(static_cast<std::uint32_t>(std::size(meanings)))];
      }
      // One word in thirty gets the first two characters of its id appended. Its headword is its
      // id, so these glosses can leak the headword.
      if (next(30) == 0) gloss += id.substr(0, 2);  // leaks part of an id
      texts.push_back(id);
      texts.push_back(gloss);
    }
    for (std::size_t i = 0; i < count; ++i) {
      Word word;
      word.id = texts[2 * i];
      word.word = texts[2 * i];
      word.gloss = texts[2 * i + 1];
      // One word in fifty gets level 13, outside the allowed range, and the rest get 1 to 12.
      word.level = next(50) == 0 ? 13 : static_cast<int>(1 + next(12));
      words.push_back(word);
    }
  }
};

// For 300 words and two seeds each, the index must equal plainQuestion exactly, refusals included.
// asked counts the cases where a question was actually built.
TEST(QuizIndex, EqualsThePlainRulesOnAGeneratedDictionary) {
  const GeneratedDictionary dictionary(300);
  const QuizIndex index(dictionary.words);
  int asked = 0;
  for (const Word& word : dictionary.words) {
    for (const std::uint32_t seed : {1U, 77U}) {
      const auto expected = plainQuestion(dictionary.words, word.id, seed);
      ASSERT_EQ(index.question(word.id, seed), expected) << word.id << " " << word.gloss << " seed " << seed;
      asked += expected ? 1 : 0;
    }
  }
  EXPECT_GT(asked, 100);  // the comparison is not vacuous
}

// Large enough to be built in several stretches at once.
TEST(QuizIndex, EqualsThePlainRulesWhenBuiltInStretches) {
  // 2600 words; only every 37th word is compared, at seed 5, to keep the run short.
  const GeneratedDictionary dictionary(2600);
  const QuizIndex index(dictionary.words);
  for (std::size_t i = 0; i < dictionary.words.size(); i += 37) {
    const Word& word = dictionary.words[i];
    ASSERT_EQ(index.question(word.id, 5), plainQuestion(dictionary.words, word.id, 5)) << word.id << " " << word.gloss;
  }
}

// A correct answer rates good up to and including 10 seconds. Over 10, negative, NaN or infinite
// times rate hard. dontKnow turns a correct answer into again, and so does a wrong one.
TEST(QuizRating, CorrectnessAndTime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    bool correct;
    bool dontKnow;
    double seconds;
    Rating rating;
  } cases[] = {
      {true, false, 0, Rating::good},      {true, false, 10, Rating::good},     {true, false, 10.001, Rating::hard},
      {true, false, -1, Rating::hard},     {true, false, nan, Rating::hard},    {true, false, inf, Rating::hard},
      {true, true, 1, Rating::again},      {false, false, 1, Rating::again},
  };
  for (const auto& c : cases) EXPECT_EQ(quizRating(c.correct, c.dontKnow, c.seconds), c.rating) << c.seconds;
}

}  // namespace
}  // namespace tesmel::core
