// The text rules of the meaning quiz. Every rule works on UTF-16 code units and lowers
// ASCII A-Z only, so that every client of the sync service reads a gloss the same way:
// no locale, no Unicode tables, no normalisation. A character outside the Basic
// Multilingual Plane is two units, and its surrogates belong to no class.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmel::core {

// Head lengths (letters) of the shared-head tests: a word's own gloss, another word's gloss.
inline constexpr std::size_t QUIZ_OWN_HEAD = 3;
inline constexpr std::size_t QUIZ_OTHER_HEAD = 4;

// Grammar terms that, after an English word and "の", make a gloss name another word.
inline constexpr std::array<std::u16string_view, 25> QUIZ_NAMING_TERMS = {
    u"過去",   u"現在",   u"複数",   u"単数",   u"比較級", u"最上級", u"目的格",
    u"所有格", u"主格",   u"略",     u"短縮",   u"婉曲",   u"代用",   u"別綴",
    u"異綴",   u"原形",   u"動名詞", u"変化形", u"活用",   u"1人称",  u"2人称",
    u"3人称",  u"１人称", u"２人称", u"３人称",
};

// Distractors come only from the asked word's group.
enum class QuizGroup { noun, adjective, verb, adverb, other };
inline constexpr std::size_t QUIZ_GROUP_COUNT = 5;
// "noun", "adjective", "verb", "adverb" or "other".
std::string_view quizGroupName(QuizGroup group);

// The group given by the first part-of-speech marker 【…】 of a gloss.
QuizGroup quizGroup(std::u16string_view gloss);

// The meanings of a gloss with every bracket pair and its contents removed, split at
// separators; distinct, in order of first appearance. Tildes become the wave dash.
std::vector<std::u16string> quizFragments(std::u16string_view gloss);
// The same scan without collecting: `emit` gets each fragment as it is completed, repeats
// included; the view lives only during the call. `buffer` is scratch space.
void quizScanFragments(std::u16string_view gloss, std::u16string& buffer,
                       const std::function<void(std::u16string_view)>& emit);

// The units of a fragment that carry meaning: katakana (with the long-vowel marks that
// follow it), CJK ideographs, 々, ASCII letters and digits. May be empty.
std::u16string quizCore(std::u16string_view fragment);
// The same as a view into `buffer` (scratch space), valid while it is.
std::u16string_view quizCore(std::u16string_view fragment, std::u16string& buffer);

// A fragment without its trailing run of hiragana.
std::u16string_view quizStem(std::u16string_view fragment);

// True when the fragment may be the shorter side of a containment test: two units or
// more, three or more when it is made only of hiragana.
bool quizContainable(std::u16string_view fragment);

// True when two fragments would look like the same meaning on screen: equal, one
// contains the other, equal stems of two units or more, or equal non-empty cores.
bool quizFragmentsClash(std::u16string_view a, std::u16string_view b);

// The text shown on an option: the gloss without its part-of-speech markers, trimmed of
// blanks and list separators; the whole gloss when nothing would remain.
std::u16string quizDisplayText(std::u16string_view gloss);
// The same as a view into `buffer` (scratch space) or into `gloss`, valid while both are.
std::u16string_view quizDisplayText(std::u16string_view gloss, std::u16string& buffer);

// `text` with ASCII A-Z lowered; nothing else changes.
std::u16string lowerAscii(std::u16string_view text);

// True when the ASCII-lowered gloss contains the ASCII-lowered headword (always for an
// empty headword).
bool quizGlossLeaksWord(std::u16string_view gloss, std::u16string_view headword);

// The maximal runs of ASCII letters in `text`, lowered, in order, duplicates kept.
std::vector<std::u16string> quizEnglishRuns(std::u16string_view text);

// True when a run of the headword and a run of the gloss, both at least n letters long,
// agree in their first n letters.
bool quizSharesHead(std::u16string_view headword, std::u16string_view gloss, std::size_t n);

// True when the gloss points at another English word ("＝damn", "goの過去形").
bool quizNamesAnotherWord(std::u16string_view gloss);

// True when the gloss gives its word away: it leaks the headword, shares a head of
// QUIZ_OWN_HEAD letters with it, or names another word.
bool quizShowsWordHint(std::u16string_view gloss, std::u16string_view headword);

}  // namespace tesmel::core
