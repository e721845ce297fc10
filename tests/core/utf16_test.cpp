#include "engine/core/utf16.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

TEST(Utf16, RoundTripsEveryPlane) {
  const std::string text = "aé日本😀𝄞";
  const std::u16string units = toUtf16(text);
  EXPECT_EQ(units.size(), 1u + 1 + 2 + 2 + 2);
  EXPECT_EQ(toUtf8(units), text);
  EXPECT_EQ(toUtf16("a\xff"), u"a\uFFFD");
  EXPECT_EQ(toUtf8(u"\xD800x"), "\uFFFDx");
}

TEST(LessUtf16, OrdersByCodeUnitsNotCodePoints) {
  // Capitals before lower case; a supplementary character (surrogates D8xx) sorts before
  // U+FF21 in UTF-16 although its code point is larger.
  std::vector<std::string> ids = {"may", "May", "\uFF21", "😀", "March", "march", "Ma", ""};
  std::sort(ids.begin(), ids.end(), lessUtf16);
  const std::vector<std::string> expected = {"", "Ma", "March", "May", "march", "may", "😀", "\uFF21"};
  EXPECT_EQ(ids, expected);
  EXPECT_FALSE(lessUtf16("same", "same"));
}

}  // namespace
}  // namespace tesmel::core
