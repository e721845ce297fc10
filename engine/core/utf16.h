// UTF-16 code units, the unit of every text rule shared with the other clients.
#pragma once

#include <string>
#include <string_view>

namespace tesmel::core {

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
// The same into `out` (its contents replaced), reusing its room across many texts.
void toUtf16(std::string_view utf8, std::u16string& out);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// a < b comparing UTF-16 code units, the order of ids everywhere (never locale collation).
bool lessUtf16(std::string_view a, std::string_view b);

}  // namespace tesmel::core
