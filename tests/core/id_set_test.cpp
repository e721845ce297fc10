#include "engine/core/id_set.h"

#include <string>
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

}  // namespace
}  // namespace tesmel::core
