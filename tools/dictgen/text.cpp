/*
 * Byte-level string helpers and a UTF-8 decoder and encoder, all without locale. codePoints and
 * appendUtf8 convert between UTF-8 and code points; the script tests classify single code points
 * by fixed ranges, and the word-level tests run them over codePoints' output. contentWords reduces
 * an English definition to lower-case keywords for overlap counts.
 */
#include "tools/dictgen/text.h"

#include <algorithm>
#include <array>

namespace tesmel::tool {

// Adjacent separators yield empty parts, and the result always has at least one element:
// split("a,,b", ",") gives a, empty, b.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// The result views into `text`, so it must not outlive it; empty or all-blank input gives an empty
// view.
std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Bytes 0x80 and above are left alone, so multi-byte UTF-8 sequences pass through unchanged.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::u32string codePoints(std::string_view utf8) {
  std::u32string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the number of continuation bytes: 110xxxxx one, 1110xxxx two,
    // 11110xxx three; a stray continuation byte or any other lead gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // A sequence that would run past the end becomes U+FFFD; the extra == 0 term keeps single
    // bytes from ever matching.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size() + (extra == 0 ? 1 : 0)) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits: for C3 A9, c starts at 0x03 and ends as 0xE9.
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    bool bad = false;
    for (int k = 1; k <= extra; ++k) {
      auto n = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((n >> 6) != 2) bad = true;
      c = (c << 6) | (n & 0x3F);
    }
    out.push_back(bad ? U'\uFFFD' : c);
    // On a bad continuation only the lead byte is consumed, so the following bytes are decoded
    // again.
    i += bad ? 1 : static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The middle dot 0x30FB falls in the gap and is not katakana here; isKatakanaWord admits it
// separately.
bool isKatakana(char32_t c) { return (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC; }
bool isHiragana(char32_t c) { return c >= 0x3041 && c <= 0x3096; }
bool isKanji(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || c == 0x3005; }

bool isKatakanaWord(std::string_view utf8) {
  std::u32string cps = codePoints(utf8);
  if (cps.empty()) return false;
  bool any = false;
  for (char32_t c : cps) {
    if (isKatakana(c)) {
      any = true;
    } else if (c != 0x30FB) {
      return false;
    }
  }
  return any;
}

// Punctuation and other non-kana characters do not disqualify the text; empty text is false.
bool isKanjiOnly(std::string_view utf8) {
  bool kanji = false;
  for (char32_t c : codePoints(utf8)) {
    if (isHiragana(c) || isKatakana(c)) return false;
    if (isKanji(c)) kanji = true;
  }
  return kanji;
}

bool hasAsciiLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// Counts bytes that are not 10xxxxxx continuation bytes, without validating, so malformed input
// can count differently from codePoints.
std::size_t length(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Any non-ASCII-letter ends a word, so digits, apostrophes and non-ASCII bytes split words;
// one-letter and STOP words are dropped. "To run quickly, at speed" gives run, quickly, speed.
std::vector<std::string> contentWords(std::string_view english) {
  static constexpr std::array<std::string_view, 40> STOP = {
      "a", "an", "the", "of", "to", "or", "and", "in", "on", "for", "with", "by", "as",
      "at", "be", "is", "are", "that", "which", "who", "it", "its", "from", "into", "one",
      "someone", "something", "something's", "someone's", "etc", "used", "being", "not",
      "this", "their", "his", "her", "than", "such", "very"};
  std::vector<std::string> words;
  std::string current;
  auto flush = [&] {
    if (current.size() > 1 && std::find(STOP.begin(), STOP.end(), current) == STOP.end()) {
      words.push_back(current);
    }
    current.clear();
  };
  for (char c : english) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      current += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      flush();
    }
  }
  flush();
  return words;
}

}  // namespace tesmel::tool
