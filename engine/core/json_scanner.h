// A strict JSON scanner over a buffer it may write to: strings are decoded in place, so a
// caller that owns the text gets string_views into it without copying. Errors carry the
// exact position in the original text (decoding never moves what follows a string).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tesmel {

// Where a piece of text begins inside a larger document, for messages about the whole.
struct JsonOrigin {
  std::size_t offset = 0;     // bytes before the piece
  std::size_t line = 1;       // the line the piece begins on
  std::size_t lineStart = 0;  // offset of that line's first byte
};

class JsonScanner {
 public:
  // `checkUtf8` false skips the per-character UTF-8 check of strings, for text already
  // validated as a whole; `decode` false checks strings without writing to the text.
  JsonScanner(char* data, std::size_t size, bool checkUtf8 = true, bool decode = true);

  // Skips white space and returns the next character, or 0 at the end.
  char peek() {
    if (pos_ < size_ && static_cast<unsigned char>(data_[pos_]) > ' ') return data_[pos_];
    skipSpace();
    return pos_ < size_ ? data_[pos_] : 0;
  }
  // Consumes `c` (after white space) or fails with "expected <what>".
  bool expect(char c, const char* what);
  // At a '"': decodes the string in place. With `decode` off, `out` is the raw text
  // between the quotes.
  bool string(std::string_view& out);
  // The last string read held escapes that were left undecoded (`decode` off).
  bool undecoded() const { return undecoded_; }
  // At a number: validates it and returns its text.
  bool number(std::string_view& out);
  // Validates and skips any value.
  bool skipValue();
  // True when only white space is left.
  bool atEnd();

  // Records the first failure at the current position; always returns false.
  bool fail(const std::string& what);
  bool failed() const { return !error_.empty(); }
  // "what at byte N (line L, column C)", positions counted in the text the scanner was
  // given, or in the document that text begins at `origin` of.
  std::string error(const JsonOrigin& origin = {}) const;

 private:
  void skipSpace();
  bool value(int depth);
  bool literal(std::string_view word);
  bool digits();
  bool decodeEscape(char*& write);

  char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t lineStart_ = 0;
  bool checkUtf8_;
  bool decode_;
  bool undecoded_ = false;
  std::string error_;
  std::size_t errorPos_ = 0;
  std::size_t errorLine_ = 1;
  std::size_t errorLineStart_ = 0;
};


}  // namespace tesmel
