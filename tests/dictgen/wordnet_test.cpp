/*
 * Checks the WordNet reader on the mini data set: senses with their tag counts and synsets,
 * pointers between synsets, lemma lookup, base forms of inflected words, and the error from
 * loading a folder that does not exist.
 */
#include "tools/dictgen/wordnet.h"

#include <gtest/gtest.h>

#include "tests/dictgen/sources_fixture.h"

namespace tesmel::tool {
namespace {

using WordNetTest = testing::MiniWordNetTest;

TEST_F(WordNetTest, SensesCarryTheirTagCountsFromSenseKeys) {
  std::vector<WnSense> nouns = wordnet->senses("watch", 'n');
  ASSERT_EQ(nouns.size(), 2u);
  EXPECT_EQ(nouns[0].synset->definition, "a small portable timepiece");
  EXPECT_EQ(nouns[0].synset->examples, (std::vector<std::string>{"he wore a watch"}));
  EXPECT_EQ(nouns[0].count, 20);
  // The two noun senses hold 20 + 2 = 22 of watch's 52 tagged uses, so the other 30 come from its
  // senses in other parts of speech.
  EXPECT_EQ(nouns[1].count, 2);  // lex id 1 is part of the key
  EXPECT_EQ(wordnet->totalCount("watch"), 52);
  EXPECT_TRUE(wordnet->senses("watch", 'a').empty());
}

TEST_F(WordNetTest, PointersAndLemmas) {
  // Decide's first verb synset has a single "+" pointer, and its target offset resolves in the
  // noun data to the synset whose first word is decision.
  const WnSynset* decide = wordnet->senses("decide", 'v').at(0).synset;
  ASSERT_EQ(decide->pointers.size(), 1u);
  EXPECT_EQ(decide->pointers[0].symbol, "+");
  EXPECT_EQ(decide->pointers[0].pos, 'n');
  EXPECT_EQ(decide->pointers[0].sourceWord, 1);
  EXPECT_EQ(wordnet->synset('n', decide->pointers[0].target)->words[0], "decision");
  // Multiword lemmas are stored with underscores, and their parts do not become lemmas on their
  // own.
  EXPECT_TRUE(wordnet->isLemma("light_year"));
  EXPECT_FALSE(wordnet->isLemma("light"));
}

TEST_F(WordNetTest, BaseFormsFromExceptionsAndSuffixRules) {
  EXPECT_EQ(wordnet->baseForms("men", 'n'), (std::vector<std::string>{"man"}));
  EXPECT_EQ(wordnet->baseForms("cats", 'n'), (std::vector<std::string>{"cat"}));
  EXPECT_EQ(wordnet->baseForms("decided", 'v'), (std::vector<std::string>{"decide"}));
  EXPECT_EQ(wordnet->baseForms("watching", 'v'), (std::vector<std::string>{"watch"}));
  EXPECT_EQ(wordnet->baseForms("bigger", 'a'), (std::vector<std::string>{"big"}));
  // A word that is already a base form yields an empty list rather than itself.
  EXPECT_TRUE(wordnet->baseForms("cat", 'n').empty());
}

TEST(WordNetLoad, MissingFolderIsNamed) {
  // Loading stops at the first missing data file, and the error gives that file's full path.
  Result<WordNet> r = WordNet::load("/nonexistent/wordnet");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("/nonexistent/wordnet/data.noun"), std::string::npos);
}

}  // namespace
}  // namespace tesmel::tool
