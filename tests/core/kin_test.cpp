/*
 * Tests how review states become kin stages, and how a word's related words from parsed Relations
 * are counted by kinOverview. It also covers kinTree, which drops words that labelOf does not know
 * and builds the summary and chips from the rest.
 */
#include "engine/core/kin.h"

#include <map>

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

// A review row with only reps and interval set, which are the two fields the stage reads.
ReviewState row(std::string_view id, std::int64_t reps, std::int64_t interval) {
  ReviewState state = newReviewState(id, "2026-01-01");
  state.reps = reps;
  state.interval = interval;
  return state;
}

// The interval decides first: 20 is still learning and 21 is retained, even with reps 0 when the
// interval is 30. A null state and a row with reps 0 and interval 0 are unseen.
TEST(KinStage, IntervalBeforeReviewCount) {
  const ReviewState fresh = row("a", 0, 0);
  const ReviewState learning = row("a", 3, 20);
  const ReviewState retained = row("a", 3, 21);
  const ReviewState oddRow = row("a", 0, 30);  // retained whatever its count
  EXPECT_EQ(kinStage(nullptr), KinStage::unseen);
  EXPECT_EQ(kinStage(&fresh), KinStage::unseen);
  EXPECT_EQ(kinStage(&learning), KinStage::learning);
  EXPECT_EQ(kinStage(&retained), KinStage::retained);
  EXPECT_EQ(kinStage(&oddRow), KinStage::retained);
  EXPECT_EQ(kinStageView(KinStage::learning).mark, "◐");
  EXPECT_EQ(kinStageView(KinStage::retained).label, "定着");
}

class KinTreeTest : public ::testing::Test {
 protected:
  // adopt has three kin words, one of which (adoptive) has no review row; alone has only ghost,
  // and empty has none.
  Relations relations = Relations::parse(
      R"({"version":1,"words":{"adopt":{"k":["adoption","ghost","adoptive"]},"alone":{"k":["ghost"]},"empty":{"k":[]}}})");
  std::map<std::string, ReviewState, std::less<>> rows = {
      {"adoption", row("adoption", 5, 40)}, {"ghost", row("ghost", 2, 3)}};
  // A word with no row gives a null state, which kinStage treats as unseen; std::less<> lets the
  // map find a string_view without building a string.
  StateOf stateOf = [this](std::string_view id) -> const ReviewState* {
    const auto found = rows.find(id);
    return found == rows.end() ? nullptr : &found->second;
  };
  LabelOf labelOf = [](std::string_view id) -> std::optional<std::string_view> {
    if (id == "ghost") return std::nullopt;  // missing from this edition of the dictionary
    return id;
  };
};

TEST_F(KinTreeTest, OverviewCountsEveryMember) {
  const auto overview = kinOverview(relations, "adopt", stateOf);
  ASSERT_TRUE(overview);
  // Members keep the relation's order; total counts all three, including the unseen one.
  EXPECT_EQ(overview->members, (std::vector<KinMember>{{"adoption", KinStage::retained},
                                                       {"ghost", KinStage::learning},
                                                       {"adoptive", KinStage::unseen}}));
  EXPECT_EQ(overview->total, 3U);
  EXPECT_EQ(overview->retained, 1U);
  EXPECT_EQ(overview->learning, 1U);
  // An empty kin list and an unknown word both give no overview.
  EXPECT_FALSE(kinOverview(relations, "empty", stateOf));
  EXPECT_FALSE(kinOverview(relations, "nobody", stateOf));
}

TEST_F(KinTreeTest, TreeShowsOnlyWordsTheDictionaryKnows) {
  const auto tree = kinTree(&relations, "adopt", stateOf, labelOf);
  ASSERT_TRUE(tree);
  // ghost has no label and is dropped, so the summary counts two words, of which adoption is the
  // retained one.
  EXPECT_EQ(tree->summary, "なかま 2語のうち 1語が定着");
  EXPECT_EQ(tree->chips, (std::vector<KinChip>{{"adoption", "adoption", KinStage::retained, "✓", "adoption（定着）"},
                                               {"adoptive", "adoptive", KinStage::unseen, "○", "adoptive（未習）"}}));
  EXPECT_FALSE(kinTree(&relations, "alone", stateOf, labelOf));  // every kin word is missing
  EXPECT_FALSE(kinTree(&relations, "empty", stateOf, labelOf));
  // With no relations at all there is no tree.
  EXPECT_FALSE(kinTree(nullptr, "adopt", stateOf, labelOf));
}

}  // namespace
}  // namespace tesmel::core
