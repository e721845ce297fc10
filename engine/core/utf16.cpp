/*
 * Converts between UTF-8 and UTF-16, and compares UTF-8 texts in UTF-16 code-unit order without
 * converting them. decode reads one UTF-8 code point and turns malformed input into U+FFFD.
 * toUtf16 and lessUtf16 fall back on decode past their fast paths. utf16Rank maps a code point to
 * the first code unit it would have in UTF-16.
 */
#include "engine/core/utf16.h"

#include <algorithm>
#include <cstdint>

namespace tesmel::core {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at `i`, advancing it; malformed input yields U+FFFD.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t length = 1;
  char32_t code = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) { length = 2; code = lead & 0x1F; min = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { length = 3; code = lead & 0x0F; min = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { length = 4; code = lead & 0x07; min = 0x10000; }
  else {
    // A byte that cannot lead a sequence, such as a stray continuation byte or 0xF8..0xFF,
    // consumes just itself.
    ++i;
    return REPLACEMENT;
  }
  // A sequence that is cut short or broken by a non-continuation byte costs only its lead byte, so
  // the bytes after the lead are decoded on their own.
  if (i + length > s.size()) {
    ++i;
    return REPLACEMENT;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return REPLACEMENT;
    }
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  // Overlong forms, values past U+10FFFF and surrogates are replaced after the whole sequence is
  // consumed; for example, C0 80 gives code 0 < 0x80, so U+FFFD, and two bytes are used.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return REPLACEMENT;
  return code;
}

// Orders code points as UTF-16 would: supplementary planes sort between U+D7FF and U+E000.
std::uint32_t utf16Rank(char32_t code) {
  // For example, U+1F600 gives 0xF600 >> 10 = 0x3D, so its rank is 0xD83D, which falls below
  // U+E000.
  if (code >= 0x10000) return 0xD800 + ((code - 0x10000) >> 10);
  return code;
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  toUtf16(utf8, out);
  return out;
}

void toUtf16(std::string_view utf8, std::u16string& out) {
  // Never more units than bytes: written in place, then cut to length.
  out.resize(utf8.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out[n++] = lead;
      ++i;
      continue;
    }
    // Three-byte sequences (all of Japanese) decoded in line when well formed.
    if ((lead & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      const auto second = static_cast<unsigned char>(utf8[i + 1]);
      const auto third = static_cast<unsigned char>(utf8[i + 2]);
      const auto code = static_cast<char16_t>(((lead & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F));
      // A sequence that fails these checks falls through to decode, which yields the same
      // replacement rules as every other path.
      if ((second & 0xC0) == 0x80 && (third & 0xC0) == 0x80 && code >= 0x800 && (code < 0xD800 || code > 0xDFFF)) {
        out[n++] = code;
        i += 3;
        continue;
      }
    }
    const char32_t code = decode(utf8, i);
    // For example, U+1F600 becomes D83D DE00: two units from four bytes, within the room that was
    // sized by bytes.
    if (code >= 0x10000) {
      out[n++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(code);
    }
  }
  out.resize(n);
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  // A unit outside a pair takes at most three bytes, and a pair's four bytes fit within its six.
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    // Only a high surrogate followed by a low one is joined; a lone surrogate becomes U+FFFD,
    // written as three bytes.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = REPLACEMENT;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

bool lessUtf16(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // ASCII on both sides is the common case: bytes compare as code units.
    const auto ca = static_cast<std::uint8_t>(a[i]);
    const auto cb = static_cast<std::uint8_t>(b[j]);
    // ASCII bytes equal their UTF-16 code units, so comparing the bytes gives the UTF-16 order.
    if (ca < 0x80 && cb < 0x80) {
      if (ca != cb) return ca < cb;
      ++i;
      ++j;
      continue;
    }
    const char32_t x = decode(a, i);
    const char32_t y = decode(b, j);
    // decode has already advanced both indices, so equal code points just move on.
    if (x == y) continue;
    const std::uint32_t rx = utf16Rank(x);
    const std::uint32_t ry = utf16Rank(y);
    // For example, U+E000 has rank 0xE000 and U+1F600 has rank 0xD83D, so the supplementary
    // character sorts first, unlike in code-point order.
    if (rx != ry) return rx < ry;
    // Same high surrogate: the low surrogates order as the code points do.
    return x < y;
  }
  // `a` is less only when it ran out first while `b` has more; equal texts give false.
  return i == a.size() && j < b.size();
}

}  // namespace tesmel::core
