#include "engine/core/id_set.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

TEST(IdSet, KeepsEachIdOnceInInsertionOrderThroughGrowth) {
  std::vector<std::string> texts;
  for (int i = 0; i < 5'000; ++i) texts.push_back("w" + std::to_string(i));
  IdSet set;
  for (const std::string& text : texts) EXPECT_TRUE(set.insert(text));
  for (const std::string& text : texts) EXPECT_FALSE(set.insert(std::string(text)));  // equal text, other storage
  ASSERT_EQ(set.size(), texts.size());
  EXPECT_EQ(std::vector<std::string_view>(set.begin(), set.end()), std::vector<std::string_view>(texts.begin(), texts.end()));
  EXPECT_TRUE(set.contains("w4999"));
  EXPECT_FALSE(set.contains("w5000"));
  EXPECT_FALSE(set.contains(""));
  // find gives the set's own view, pointing at the stored text.
  EXPECT_EQ(set.find(std::string("w7"))->data(), texts[7].data());
  EXPECT_EQ(set.find("nobody"), nullptr);
  // indexOf gives the place in insertion order.
  EXPECT_EQ(set.indexOf(std::string("w4321")), 4321U);
  EXPECT_EQ(set.indexOf("w0"), 0U);
  EXPECT_FALSE(set.indexOf("nobody"));
  EXPECT_FALSE(IdSet().indexOf("w0"));
}

TEST(IdSet, CaseSensitiveAndEqualAsSets) {
  const IdSet set{"May", "may", ""};
  EXPECT_EQ(set.size(), 3U);
  EXPECT_TRUE(set.contains(""));
  EXPECT_FALSE(set.contains("MAY"));
  EXPECT_EQ(set, (IdSet{"", "may", "May"}));
  EXPECT_NE(set, (IdSet{"may", "May"}));
  EXPECT_NE(set, (IdSet{"may", "May", "x"}));
  EXPECT_FALSE(IdSet().contains("a"));
  EXPECT_EQ(IdSet(), IdSet());
}

// The batch and cross-set forms give what the single lookups and inserts give, and keep
// the views they were given.
TEST(IdSet, BatchAndCrossSetFormsAgreeWithSingleOnes) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3'000; ++i) texts.push_back("id" + std::to_string(i % 2'500));  // the last 500 repeat
  IdSet batch;
  std::vector<std::size_t> inserted;
  batch.insertEach(texts.size(), [&](std::size_t i) { return std::string_view(texts[i]); },
                   [&](std::size_t i) { inserted.push_back(i); });
  IdSet single;
  std::vector<std::size_t> insertedSingly;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (single.insert(texts[i])) insertedSingly.push_back(i);
  }
  EXPECT_EQ(inserted, insertedSingly);
  EXPECT_EQ(std::vector<std::string_view>(batch.begin(), batch.end()),
            std::vector<std::string_view>(single.begin(), single.end()));

  const std::vector<std::string> probes = {"id7", "nobody", "id2499", "", "id7", "id2500"};
  std::vector<std::pair<std::size_t, std::size_t>> found;
  batch.indexOfEach(probes.size(), [&](std::size_t i) { return std::string_view(probes[i]); },
                    [&](std::size_t i, std::size_t place) { found.emplace_back(i, place); });
  EXPECT_EQ(found, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 7}, {2, 2'499}, {4, 7}}));
  IdSet().indexOfEach(probes.size(), [&](std::size_t i) { return std::string_view(probes[i]); },
                      [](std::size_t, std::size_t) { ADD_FAILURE() << "found in an empty set"; });

  // A subset keeps the chosen places in the order given, as views of the original texts.
  const std::vector<std::size_t> places = {42, 3, 2'499, 0};
  const IdSet part = batch.subset(places);
  ASSERT_EQ(part.size(), 4U);
  EXPECT_EQ(std::vector<std::string_view>(part.begin(), part.end()),
            (std::vector<std::string_view>{"id42", "id3", "id2499", "id0"}));
  EXPECT_EQ(part.begin()->data(), texts[42].data());
  EXPECT_EQ(part.indexOf("id2499"), 2U);
  EXPECT_FALSE(part.contains("id1"));
  EXPECT_FALSE(batch.subset({}).contains("id0"));
  // Across sets: places of one set looked up in another.
  EXPECT_EQ(batch.indexOfFrom(part, 0), 42U);
  EXPECT_EQ(part.indexOfFrom(batch, 2'499), 2U);
  EXPECT_FALSE(part.indexOfFrom(batch, 1));
}

}  // namespace
}  // namespace tesmel::core
