// Small UTF-8 text helpers for the dictionary builder. Locale-free: only ASCII letters are
// folded, and Japanese scripts are told apart by code point ranges.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tesmel::tool {

std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string_view trim(std::string_view text);
std::string lowerAscii(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Code points of a UTF-8 text (malformed bytes become U+FFFD).
std::u32string codePoints(std::string_view utf8);
void appendUtf8(std::string& out, char32_t c);

bool isKatakana(char32_t c);  // includes the prolonged sound mark
bool isHiragana(char32_t c);
bool isKanji(char32_t c);
// True when every code point is katakana (or ・ and ー) and there is at least one.
bool isKatakanaWord(std::string_view utf8);
// True when the text has kanji and no kana at all (such as 火柴).
bool isKanjiOnly(std::string_view utf8);
// True when the text holds any ASCII letter (English left in a Japanese meaning).
bool hasAsciiLetter(std::string_view text);
// Number of code points.
std::size_t length(std::string_view utf8);

// Lower-case ASCII words of an English definition, without the commonest function words.
std::vector<std::string> contentWords(std::string_view english);

}  // namespace tesmel::tool
