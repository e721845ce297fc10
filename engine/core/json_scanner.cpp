/*
 * Scans JSON strictly over a caller's writable buffer. value() recurses through arrays and objects
 * and hands strings, numbers and literals to readers that all advance one shared position. Strings
 * are searched run by run with SSE2 for quotes, backslashes and control bytes, and checked as
 * UTF-8 when asked. Their escapes are decoded by moving later runs down inside the string, so
 * nothing past the closing quote moves. peek() keeps the line count while it skips white space,
 * and fail() freezes the first error with that position; error() reports it, shifted by a
 * JsonOrigin when the text lies inside a larger document.
 */
#include "engine/core/json_scanner.h"

#include <cstring>
#include <emmintrin.h>  // SSE2: part of every x86-64 processor

#include <algorithm>

namespace tesmel {
namespace {

// value() fails once a value would sit inside more than this many containers, which bounds its
// recursion.
constexpr int MAX_DEPTH = 1024;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned hexValue(char c) {
  if (c <= '9') return static_cast<unsigned>(c - '0');
  // (c | 0x20) folds 'A'-'F' onto 'a'-'f', so 'C' gives 'c' - 'a' + 10 = 12; it is only reached
  // after isHex has passed.
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// Offset of the first '"', '\\' or control character at or after `from`, or `size`.
std::size_t findSpecial(const char* data, std::size_t from, std::size_t size) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  std::size_t i = from;
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // min(chunk, 0x1F) equals chunk only for the bytes 0x00-0x1F as unsigned values, which marks
    // control characters without a signed compare.
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
        _mm_cmpeq_epi8(_mm_min_epu8(chunk, control), chunk));
    const int mask = _mm_movemask_epi8(hits);
    // The lowest set bit of the mask is the first special byte of the chunk; for example, mask
    // 0b1000 gives i + 3.
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == '"' || c == '\\' || c < 0x20) return i;
  }
  return size;
}

// Writes one code point as 1 to 4 UTF-8 bytes; for example, 0xE9 gives 0xC3 0xA9.
void putUtf8(char*& out, std::uint32_t code) {
  if (code < 0x80) {
    *out++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code >> 6));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code >> 12));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code >> 18));
    *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Length of the UTF-8 sequence at `p` (before `end`), or 0 when it is malformed.
std::size_t utf8Length(const char* p, const char* end) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(p[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t min = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  // The lead byte fixes both the length and the smallest code point that length may carry, so an
  // overlong form such as C0 80 fails the min check.
  if ((lead & 0xE0) == 0xC0) { length = 2; min = 0x80; code = lead & 0x1F; }
  else if ((lead & 0xF0) == 0xE0) { length = 3; min = 0x800; code = lead & 0x0F; }
  else if ((lead & 0xF8) == 0xF0) { length = 4; min = 0x10000; code = lead & 0x07; }
  else return 0;
  if (static_cast<std::size_t>(end - p) < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Code points past U+10FFFF and UTF-16 surrogate halves have no valid UTF-8 form.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

JsonScanner::JsonScanner(char* data, std::size_t size, bool checkUtf8, bool decode)
    : data_(data), size_(size), checkUtf8_(checkUtf8), decode_(decode) {}

// Only the first failure is kept. The outer value() calls that unwind after it leave the innermost
// message and its position in place.
bool JsonScanner::fail(const std::string& what) {
  if (error_.empty()) {
    error_ = what;
    errorPos_ = pos_;
    errorLine_ = line_;
    errorLineStart_ = lineStart_;
  }
  return false;
}

std::string JsonScanner::error(const JsonOrigin& origin) const {
  const std::size_t offset = origin.offset + errorPos_;
  const std::size_t line = origin.line + errorLine_ - 1;
  const std::size_t lineStart = errorLine_ == 1 ? origin.lineStart : origin.offset + errorLineStart_;
  return error_ + " at byte " + std::to_string(offset) + " (line " + std::to_string(line) + ", column " +
         std::to_string(offset - lineStart + 1) + ")";
}

void JsonScanner::skipSpace() {
  while (pos_ < size_) {
    const char c = data_[pos_];
    if (c == '\n') {
      line_++;
      lineStart_ = pos_ + 1;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return;
    }
    ++pos_;
  }
}

// peek() returns 0 both at the end and at a NUL byte, so the size check tells the two apart.
bool JsonScanner::atEnd() { return peek() == 0 && pos_ >= size_; }

bool JsonScanner::expect(char c, const char* what) {
  if (peek() != c || pos_ >= size_) {
    return fail(pos_ >= size_ ? std::string("unexpected end of text, expected ") + what : std::string("expected ") + what);
  }
  ++pos_;
  return true;
}

// Entered at a backslash. It writes the decoded character and leaves pos_ just past the escape.
// The output never outruns the input: 2 escape bytes give 1, 6 give at most 3, and 12 give 4.
bool JsonScanner::decodeEscape(char*& write) {
  ++pos_;  // the backslash
  if (pos_ >= size_) return fail("unclosed string");
  const char escaped = data_[pos_];
  const auto hex4 = [&](std::size_t at, std::uint32_t& code) {
    if (at + 4 > size_) return false;
    code = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      if (!isHex(data_[i])) return false;
      code = code * 16 + hexValue(data_[i]);
    }
    return true;
  };
  switch (escaped) {
    case '"': *write++ = '"'; break;
    case '\\': *write++ = '\\'; break;
    case '/': *write++ = '/'; break;
    case 'b': *write++ = '\b'; break;
    case 'f': *write++ = '\f'; break;
    case 'n': *write++ = '\n'; break;
    case 'r': *write++ = '\r'; break;
    case 't': *write++ = '\t'; break;
    case 'u': {
      std::uint32_t code = 0;
      if (!hex4(pos_ + 1, code)) return fail("bad \\u escape");
      pos_ += 4;
      if (code >= 0xD800 && code <= 0xDBFF) {
        std::uint32_t low = 0;
        if (pos_ + 2 < size_ && data_[pos_ + 1] == '\\' && data_[pos_ + 2] == 'u' && hex4(pos_ + 3, low) &&
            low >= 0xDC00 && low <= 0xDFFF) {
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          pos_ += 6;
        } else {
          code = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
      } else if (code >= 0xDC00 && code <= 0xDFFF) {
        code = 0xFFFD;
      }
      putUtf8(write, code);
      break;
    }
    default: return fail("bad escape");
  }
  ++pos_;
  return true;
}

// While there is no escape, the string is returned in place. From the first escape on, each later
// run is moved down to write, closing the gap that shorter decoded escapes leave, so the view ends
// at write rather than at the quote.
bool JsonScanner::string(std::string_view& out) {
  if (peek() != '"') return fail("expected a string");
  ++pos_;
  char* const start = data_ + pos_;
  char* write = nullptr;  // set at the first escape; from there on, text moves down
  undecoded_ = false;
  while (true) {
    const std::size_t runStart = pos_;
    const std::size_t special = findSpecial(data_, pos_, size_);
    // findSpecial stops only at ASCII bytes, so a valid multibyte sequence never crosses the run's
    // end.
    if (checkUtf8_) {
      while (pos_ < special) {
        const std::size_t length = utf8Length(data_ + pos_, data_ + size_);
        if (length == 0) return fail("invalid UTF-8");
        pos_ += length;
      }
    }
    pos_ = special;
    if (write != nullptr) {
      // memmove, as source and destination overlap in the same buffer.
      std::memmove(write, data_ + runStart, special - runStart);
      write += special - runStart;
    }
    if (pos_ >= size_) return fail("unclosed string");
    const char c = data_[pos_];
    if (c == '"') {
      const char* end = write != nullptr ? write : data_ + pos_;
      out = std::string_view(start, static_cast<std::size_t>(end - start));
      ++pos_;
      return true;
    }
    if (c != '\\') return fail("control character in a string");
    if (!decode_) {
      // With decode off, the escape is still checked; scratch holds the four bytes of the longest
      // decoded escape, and out keeps the raw text.
      char scratch[4];  // the escape is checked, its character dropped
      char* discard = scratch;
      if (!decodeEscape(discard)) return false;
      undecoded_ = true;
      continue;
    }
    if (write == nullptr) write = data_ + pos_;
    if (!decodeEscape(write)) return false;
  }
}

bool JsonScanner::digits() {
  const std::size_t start = pos_;
  while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') ++pos_;
  return pos_ > start || fail("expected a digit");
}

bool JsonScanner::number(std::string_view& out) {
  peek();
  const std::size_t start = pos_;
  if (pos_ < size_ && data_[pos_] == '-') ++pos_;
  // A leading 0 ends the integer part, so in "01" the 1 is left over for the next step to report.
  if (pos_ < size_ && data_[pos_] == '0') {
    ++pos_;
  } else if (!digits()) {
    return false;
  }
  if (pos_ < size_ && data_[pos_] == '.') {
    ++pos_;
    if (!digits()) return false;
  }
  if (pos_ < size_ && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < size_ && (data_[pos_] == '+' || data_[pos_] == '-')) ++pos_;
    if (!digits()) return false;
  }
  out = std::string_view(data_ + start, pos_ - start);
  return true;
}

bool JsonScanner::literal(std::string_view word) {
  // Compares at most the bytes that remain, so a text ending in "tru" fails without reading past
  // size_.
  if (std::string_view(data_ + pos_, std::min(word.size(), size_ - pos_)) != word) {
    return fail("unexpected character, expected a value");
  }
  pos_ += word.size();
  return true;
}

bool JsonScanner::skipValue() { return value(0); }

bool JsonScanner::value(int depth) {
  if (depth > MAX_DEPTH) return fail("nesting too deep");
  const char c = peek();
  if (pos_ >= size_) return fail("unexpected end of text, expected a value");
  std::string_view ignored;
  switch (c) {
    case '"': return string(ignored);
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    case '[': {
      ++pos_;
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      while (true) {
        if (!value(depth + 1)) return false;
        if (peek() == ']') {
          ++pos_;
          return true;
        }
        if (!expect(',', "',' or ']'")) return false;
      }
    }
    case '{': {
      ++pos_;
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      while (true) {
        if (peek() != '"') return fail(pos_ >= size_ ? "unexpected end of text, expected a string key" : "expected a string key");
        if (!string(ignored) || !expect(':', "':'") || !value(depth + 1)) return false;
        if (peek() == '}') {
          ++pos_;
          return true;
        }
        if (!expect(',', "',' or '}'")) return false;
      }
    }
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return number(ignored);
      return fail("unexpected character, expected a value");
  }
}

}  // namespace tesmel
