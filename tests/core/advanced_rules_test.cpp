/*
 * Tests the rules for advanced review questions. One group checks which card a word gets (an
 * advanced question, a meaning quiz, or none), depending on the check switch, the relations, the
 * quiz index and the review count. Others check what the front shows and when speech plays, what
 * outcome each kind of answer produces, which ratings may follow a quiz, and which section leads
 * for each kind. A small relations document and hand-built questions supply the inputs.
 */
#include "engine/core/advanced_rules.h"

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

using R = Rating;

// Builds a minimal Word whose id doubles as its spelling, at level 3, with the given gloss.
Word entry(std::string_view id, std::string_view gloss) {
  Word word;
  word.id = id;
  word.word = id;
  word.level = 3;
  word.gloss = gloss;
  return word;
}

// Relations for two words, abandon and bank. Parsing this must give non-empty relations.
const char* const RELATIONS = R"({"version":1,"words":{
"abandon":{"n":{"q":"**見捨てる**","o":["abandon","desert","quit"],"a":0,"h":[1,2]}},
"bank":{"s":{"o":["銀行","土手","傾き"],"q":[{"i":1,"e":"We sat on the bank.","j":"土手に座った。"}]}}
}})";

// A nuance question whose correct option is index 1 ("abandon"), with no translation.
AdvancedQuestion nuanceQuestion() {
  return {AdvancedKind::nuance, "**見捨てる**", {"desert", "abandon", "quit"}, 1, std::nullopt};
}
// A sense question with five options where index 1 is correct, carrying a translation.
AdvancedQuestion senseQuestion() {
  return {AdvancedKind::sense, "We sat on the bank.", {"銀行", "土手", "傾き", "川", "席"}, 1, "土手に座った。"};
}

TEST(ReviewCardFor, AdvancedFirstThenMeaningThenSelfGrading) {
  const Relations relations = Relations::parse(RELATIONS);
  ASSERT_FALSE(relations.empty());
  const std::vector<Word> words = {entry("abandon", "【動】捨てる"), entry("desert", "【動】去る"),
                                   entry("quit", "【動】やめる"),    entry("keep", "【動】保つ"),
                                   entry("bank", "【名】銀行")};
  const QuizIndex index(words);
  const HasStudied studied = [](std::string_view) { return true; };

  // A review count of 1 with the check on, relations and an index gives an advanced question.
  const auto advanced = reviewCardFor(true, &relations, &index, "abandon", 1, 30, false, studied);
  ASSERT_TRUE(advanced);
  EXPECT_TRUE(std::holds_alternative<AdvancedQuestion>(*advanced));
  // An even review count asks the meaning; the check switched off self-grades.
  const auto meaning = reviewCardFor(true, &relations, &index, "abandon", 2, 30, false, studied);
  ASSERT_TRUE(meaning);
  // The meaning quiz equals the index's question seeded from the word and the same review count.
  EXPECT_EQ(std::get<QuizQuestion>(*meaning), index.question("abandon", quizSeed("abandon", 2)));
  EXPECT_FALSE(reviewCardFor(false, &relations, &index, "abandon", 1, 30, false, studied));
  // No index yet: the advanced question is still asked. No relations yet: the meaning quiz.
  EXPECT_TRUE(reviewCardFor(true, &relations, nullptr, "abandon", 1, 30, false, studied));
  const auto withoutRelations = reviewCardFor(true, nullptr, &index, "abandon", 1, 30, false, studied);
  ASSERT_TRUE(withoutRelations);
  EXPECT_TRUE(std::holds_alternative<QuizQuestion>(*withoutRelations));
  // A sense question needs no meaning quiz at all ("bank" is the only noun).
  EXPECT_FALSE(reviewCardFor(true, &relations, &index, "bank", 2, 30, false, studied));
  EXPECT_TRUE(reviewCardFor(true, &relations, &index, "bank", 1, 30, false, studied));
}

TEST(AdvancedFront, NuanceHidesTheHeadwordAndStaysSilent) {
  // The nuance front hides the headword and does not speak. The sense front shows it and speaks.
  EXPECT_EQ(advancedFront(AdvancedKind::nuance), (AdvancedFront{"どの語の説明？", false, true}));
  EXPECT_EQ(advancedFront(AdvancedKind::sense), (AdvancedFront{"この文での意味は？", true, false}));
  const ReviewCard nuance = nuanceQuestion();
  const ReviewCard sense = senseQuestion();
  const ReviewCard meaning = QuizQuestion{};
  EXPECT_FALSE(speaksOnFront(&nuance));
  EXPECT_TRUE(speaksOnAnswer(&nuance));
  // Sense questions, meaning quizzes and a null card all speak on the front and never on the
  // answer.
  for (const ReviewCard* card : {&sense, &meaning, static_cast<const ReviewCard*>(nullptr)}) {
    EXPECT_TRUE(speaksOnFront(card));
    EXPECT_FALSE(speaksOnAnswer(card));
  }
}

TEST(AdvancedOutcome, EveryAnswerKind) {
  const std::string hint(ADVANCED_MISS_HINT);
  const AdvancedSentence sentence{"We sat on the bank.", "土手に座った。"};
  const std::vector<R> all = {R::again, R::hard, R::good, R::easy};
  const std::vector<R> miss = {R::again, R::hard};
  const struct {
    AdvancedQuestion question;
    QuizAnswer answer;
    AdvancedOutcome outcome;
  } cases[] = {
      {nuanceQuestion(), QuizAnswer::choice(1),
       {AdvancedOutcomeKind::correct, "正解 — できた", std::nullopt, std::nullopt, std::nullopt, R::good, all,
        RatingChange::confirm, std::nullopt}},
      {senseQuestion(), QuizAnswer::choice(1),
       {AdvancedOutcomeKind::correct, "正解 — できた", "この文では「土手」の意味", std::nullopt, sentence, R::good, all,
        RatingChange::confirm, std::nullopt}},
      {nuanceQuestion(), QuizAnswer::choice(2),
       {AdvancedOutcomeKind::incorrect, "別の語でした", "この説明は abandon でした", "あなたの答え: quit", std::nullopt,
        R::hard, miss, RatingChange::pick, hint}},
      {senseQuestion(), QuizAnswer::choice(4),
       {AdvancedOutcomeKind::incorrect, "別の語義でした", "この文では「土手」の意味でした", "あなたの答え: 席", sentence,
        R::hard, miss, RatingChange::pick, hint}},
      {senseQuestion(), QuizAnswer::choice(5),
       {AdvancedOutcomeKind::incorrect, "別の語義でした", "この文では「土手」の意味でした", std::nullopt, sentence, R::hard,
        miss, RatingChange::pick, hint}},
      {nuanceQuestion(), QuizAnswer::dontKnow(),
       {AdvancedOutcomeKind::dontKnow, "答えを確かめましょう", "この説明は abandon でした", std::nullopt, std::nullopt,
        R::hard, miss, RatingChange::pick, hint}},
      {senseQuestion(), QuizAnswer::dontKnow(),
       {AdvancedOutcomeKind::dontKnow, "答えを確かめましょう", "この文では「土手」の意味でした", std::nullopt, sentence,
        R::hard, miss, RatingChange::pick, hint}},
  };
  for (const auto& c : cases) EXPECT_EQ(advancedOutcome(c.question, c.answer), c.outcome) << c.outcome.heading;

  // A missing correct option reads as the empty text; a question without translation
  // carries the empty text.
  AdvancedQuestion broken = senseQuestion();
  // Index 9 has no option, so the answer line holds the empty text. The missing translation
  // becomes an empty translation in the sentence.
  broken.correctIndex = 9;
  broken.translation = std::nullopt;
  const AdvancedOutcome outcome = advancedOutcome(broken, QuizAnswer::choice(0));
  EXPECT_EQ(outcome.answer, "この文では「」の意味でした");
  EXPECT_EQ(outcome.sentence, (AdvancedSentence{"We sat on the bank.", ""}));
}

TEST(QuizRatingChoices, OnlyACorrectAnswerMayBeReRated) {
  // A correct but slow answer still offers all four ratings. An incorrect one offers none.
  EXPECT_EQ(quizRatingChoices({QuizOutcomeKind::correctSlow, "", std::nullopt, R::hard, true}),
            (std::vector<R>{R::again, R::hard, R::good, R::easy}));
  EXPECT_TRUE(quizRatingChoices({QuizOutcomeKind::incorrect, "", std::nullopt, R::again, false}).empty());
}

TEST(AdvancedLeadSection, FirstHeadingBySubstring) {
  const std::vector<Section> coreImage = {{"コアイメージ", "x"}, {"語源の解剖", "x"}, {"類語との境界線（ニュアンス）", "x"}, {"類語", "x"}};
  const std::vector<Section> coreLine = {{"コア1行", "x"}, {"頻出チャンク", "x"}, {"多義マップ", "x"}};
  // Each kind picks the first heading that contains the text it looks for: nuance finds index 2 in
  // the first list, ahead of index 3. Sense finds index 2 in the second list, and neither kind
  // finds anything in the other list.
  EXPECT_EQ(advancedLeadSection(AdvancedKind::nuance, coreImage), 2U);
  EXPECT_EQ(advancedLeadSection(AdvancedKind::sense, coreLine), 2U);
  EXPECT_EQ(advancedLeadSection(AdvancedKind::nuance, coreLine), std::nullopt);
  EXPECT_EQ(advancedLeadSection(AdvancedKind::sense, coreImage), std::nullopt);
}

}  // namespace
}  // namespace tesmel::core
