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

// The in-place form decodes exactly like the returning one, well-formed or not, whatever
// the buffer held before.
TEST(Utf16, IntoABufferEqualsTheReturnedText) {
  const char* const texts[] = {
      "",
      "ascii only",
      "【名】机、台／置く",
      "a\xE6\x97",              // a three-byte sequence cut short
      "\xE6\x97x\xA5",          // a continuation byte missing
      "\xE0\x80\xAF",           // overlong
      "\xED\xA0\x80",           // an encoded surrogate
      "\xEF\xBF\xBD\xEF\xBF\xBF",  // U+FFFD and U+FFFF themselves
      "😀𝄞é\xF0\x9F",
  };
  std::u16string buffer = u"a much longer text left over from before";
  for (const char* text : texts) {
    toUtf16(text, buffer);
    EXPECT_EQ(buffer, toUtf16(text)) << text;
  }
  EXPECT_EQ(toUtf16("\xE6\x97\xA5"), u"日");
  EXPECT_EQ(toUtf16("\xED\xA0\x80"), u"\uFFFD");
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
