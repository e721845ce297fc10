/*
 * Checks TextTable's interning: each new text gets the next dense number from 0, an equal text
 * gets its first number again, find looks up without adding, and text maps a number back to its
 * text.
 */
#include "engine/core/text_table.h"

#include <string>

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

TEST(TextTable, EqualTextsShareDenseNumbersThroughGrowth) {
  TextTable<char16_t> table;
  EXPECT_FALSE(table.find(u"机"));
  // Far past the first table size, so that every text is placed again at least once.
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(table.intern(u"w" + std::u16string(1, static_cast<char16_t>(0x4E00 + i))), static_cast<std::uint32_t>(i));
  // The empty string is an ordinary text and takes the next number, 5000.
  EXPECT_EQ(table.intern(u""), 5000U);
  for (int i = 0; i < 5000; i += 7) {
    const std::u16string text = u"w" + std::u16string(1, static_cast<char16_t>(0x4E00 + i));
    EXPECT_EQ(table.intern(text), static_cast<std::uint32_t>(i));
    EXPECT_EQ(table.find(text), static_cast<std::uint32_t>(i));
    EXPECT_EQ(table.text(static_cast<std::uint32_t>(i)), text);
  }
  EXPECT_EQ(table.find(u""), 5000U);
  // A prefix of stored texts is not itself stored, so find returns nothing.
  EXPECT_FALSE(table.find(u"w"));
  EXPECT_EQ(table.size(), 5001U);
}

TEST(TextTable, ReserveKeepsWhatIsThere) {
  TextTable<char> table;
  EXPECT_EQ(table.intern("May"), 0U);
  EXPECT_EQ(table.intern("may"), 1U);  // never case-folded
  // Reserving after texts are stored keeps their numbers, and the next new text still gets 2.
  table.reserve(10000, 100000);
  EXPECT_EQ(table.find("May"), 0U);
  EXPECT_EQ(table.intern("may"), 1U);
  EXPECT_EQ(table.intern("drier [dryer]"), 2U);
}

}  // namespace
}  // namespace tesmel::core
