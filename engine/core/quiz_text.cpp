/*
 * Works on UTF-16 glosses to sort a word into a part-of-speech group and cut a gloss into meaning
 * fragments. It decides when two fragments would read as the same meaning, builds the text an
 * option shows, and tests whether a gloss gives its English headword away. The fragment scan and
 * the core and display builders write into a caller's scratch string and return views into it; the
 * owning overloads wrap them with a local buffer. quizFragmentsClash combines containment, stem
 * and core comparisons, and quizShowsWordHint combines the leak, shared-head and naming tests.
 */
#include "engine/core/quiz_text.h"

#include <algorithm>

namespace tesmel::core {
namespace {

constexpr char16_t MARKER_OPEN = u'【';
constexpr char16_t MARKER_CLOSE = u'】';
constexpr char16_t WAVE_DASH = u'〜';

bool isAsciiLetter(char16_t unit) { return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'); }
bool isAsciiDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
bool isHiragana(char16_t unit) { return unit >= 0x3041 && unit <= 0x309F; }
// Stops at 0x30FA, so the middle dot 0x30FB and the long-vowel mark ー (0x30FC) are not katakana
// here; quizCore handles ー on its own.
bool isKatakana(char16_t unit) { return unit >= 0x30A1 && unit <= 0x30FA; }
// The unified ideographs and extension A; ideographs outside the BMP arrive as surrogate pairs and
// match neither range.
bool isIdeograph(char16_t unit) { return (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3400 && unit <= 0x4DBF); }
bool isBlank(char16_t unit) { return unit == u' ' || unit == 0x3000; }
// Adds 32, the distance from ASCII A to a; every other unit passes through unchanged.
char16_t lower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit; }

// Bracket kinds: an opener pairs only with a closer of its own kind. Round and square
// brackets have a full-width and an ASCII form that the data mixes within one pair.
constexpr int NO_BRACKET = -1;
// Each opener returns the same number as its closer in closerKind, and quizScanFragments pairs
// brackets by comparing these numbers.
int openerKind(char16_t unit) {
  switch (unit) {
    case u'【': return 0;
    case u'（': case u'(': return 1;
    case u'〔': return 2;
    case u'〈': return 3;
    case u'《': return 4;
    case u'［': case u'[': return 5;
    default: return NO_BRACKET;
  }
}
int closerKind(char16_t unit) {
  switch (unit) {
    case u'】': return 0;
    case u'）': case u')': return 1;
    case u'〕': return 2;
    case u'〉': return 3;
    case u'》': return 4;
    case u'］': case u']': return 5;
    default: return NO_BRACKET;
  }
}

// Ends a fragment. Half- and full-width spaces count too, so an English gloss "take off" splits
// into "take" and "off".
bool isSeparator(char16_t unit) {
  switch (unit) {
    case u'、': case u'，': case u',': case u'／': case u'/': case u'・': case u';': case u'；':
    case u'。': case u' ': case 0x3000: case u'\t': case u'\n': case u'\r':
      return true;
    default:
      return false;
  }
}

// Narrower than isSeparator: the display text is trimmed of blanks, slashes and the ideographic
// comma at either end, while 。, ・ and the other separators stay.
bool isTrimmed(char16_t unit) {
  switch (unit) {
    case u' ': case 0x3000: case u'\t': case u'\n': case u'\r': case u'／': case u'/': case u'、':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view quizGroupName(QuizGroup group) {
  switch (group) {
    case QuizGroup::noun: return "noun";
    case QuizGroup::adjective: return "adjective";
    case QuizGroup::verb: return "verb";
    case QuizGroup::adverb: return "adverb";
    case QuizGroup::other: return "other";
  }
  return "other";
}

QuizGroup quizGroup(std::u16string_view gloss) {
  // Only a marker that opens the gloss counts; a gloss that begins with other text gives other
  // even if 【名】 appears later.
  if (gloss.empty() || gloss[0] != MARKER_OPEN) return QuizGroup::other;
  const std::size_t end = gloss.find(MARKER_CLOSE);
  if (end == std::u16string_view::npos) return QuizGroup::other;
  // For 【名・形】 the marker is 名・形; an empty 【】 gives an empty view, which falls through to other.
  const std::u16string_view marker = gloss.substr(1, end - 1);
  // Pronouns, prepositions, conjunctions, interjections, auxiliaries and articles are
  // "other" even when a later atom says noun or verb (代名, 助動).
  if (!marker.empty() && std::u16string_view(u"代前接間助冠").find(marker[0]) != std::u16string_view::npos) {
    return QuizGroup::other;
  }
  // The first recognised unit decides, so 【形・名】 is an adjective and 【名・形】 a noun; 自 and 他 also
  // mark verbs.
  for (const char16_t unit : marker) {
    switch (unit) {
      case u'名': return QuizGroup::noun;
      case u'形': return QuizGroup::adjective;
      case u'動': case u'自': case u'他': return QuizGroup::verb;
      case u'副': return QuizGroup::adverb;
      default: break;
    }
  }
  return QuizGroup::other;
}

void quizScanFragments(std::u16string_view gloss, std::u16string& current,
                       const std::function<void(std::u16string_view)>& emit) {
  // A fragment is never longer than the gloss: units are written in place.
  current.resize(gloss.size());
  std::size_t length = 0;
  // Emits only a non-empty fragment, so runs of separators add nothing; writing restarts at the
  // front of the buffer, so the emitted view is overwritten by the next fragment.
  const auto flush = [&] {
    if (length > 0) emit(std::u16string_view(current.data(), length));
    length = 0;
  };
  for (std::size_t i = 0; i < gloss.size(); ++i) {
    const char16_t unit = gloss[i];
    // An opener whose own closer appears later is skipped together with its contents, even across
    // separators; the units on either side join, so 犬（いぬ）小屋 gives the single fragment 犬小屋.
    if (const int kind = openerKind(unit); kind != NO_BRACKET) {
      std::size_t close = i + 1;
      while (close < gloss.size() && closerKind(gloss[close]) != kind) ++close;
      if (close < gloss.size()) {
        i = close;  // the bracketed text is dropped and the text around it joins up
      } else {
        // An opener with no matching closer only ends the current fragment, and the text after it
        // is scanned as usual.
        flush();
      }
    } else if (closerKind(unit) != NO_BRACKET || isSeparator(unit)) {
      // A closer with no opener before it breaks the fragment like a separator.
      flush();
    } else {
      // Full-width and ASCII tildes become the wave dash, so 〜する and ~する compare equal later.
      current[length++] = unit == u'～' || unit == u'~' ? WAVE_DASH : unit;
    }
  }
  flush();
}

std::vector<std::u16string> quizFragments(std::u16string_view gloss) {
  std::vector<std::u16string> fragments;
  std::u16string buffer;
  quizScanFragments(gloss, buffer, [&](std::u16string_view fragment) {
    // A linear search keeps the first-seen order and drops repeats; emplace_back copies the view
    // before the scan overwrites it.
    if (std::find(fragments.begin(), fragments.end(), fragment) == fragments.end()) fragments.emplace_back(fragment);
  });
  return fragments;
}

std::u16string quizCore(std::u16string_view fragment) {
  std::u16string buffer;
  // The view points into the local buffer, so it is copied before the buffer goes away.
  return std::u16string(quizCore(fragment, buffer));
}

std::u16string_view quizCore(std::u16string_view fragment, std::u16string& core) {
  core.resize(fragment.size());
  std::size_t length = 0;
  // Stays true across a ー, so in コーヒー both marks are kept; any other unit resets it.
  bool afterKatakana = false;
  for (const char16_t unit : fragment) {
    if (isKatakana(unit)) {
      core[length++] = unit;
      afterKatakana = true;
    } else if (unit == u'ー') {
      // Kept only after katakana: after hiragana it would make unrelated interjections match.
      if (afterKatakana) core[length++] = unit;
    } else {
      // Every other unit is dropped, hiragana and punctuation included: 走る and 走った both give 走.
      if (isIdeograph(unit) || unit == u'々' || isAsciiDigit(unit) || isAsciiLetter(unit)) core[length++] = unit;
      afterKatakana = false;
    }
  }
  return std::u16string_view(core.data(), length);
}

std::u16string_view quizStem(std::u16string_view fragment) {
  std::size_t end = fragment.size();
  while (end > 0 && isHiragana(fragment[end - 1])) --end;
  return fragment.substr(0, end);
}

bool quizContainable(std::u16string_view fragment) {
  const bool onlyHiragana = std::all_of(fragment.begin(), fragment.end(), isHiragana);
  // A lone kanji cannot match by containment, and neither can a two-unit hiragana word such as です;
  // 大きい can match inside 大きいこと.
  return fragment.size() >= (onlyHiragana ? 3U : 2U);
}

bool quizFragmentsClash(std::u16string_view a, std::u16string_view b) {
  if (a == b) return true;
  // Containment needs different lengths; equal lengths were already settled by the equality check
  // above.
  if (a.size() != b.size()) {
    const std::u16string_view shorter = a.size() < b.size() ? a : b;
    const std::u16string_view longer = a.size() < b.size() ? b : a;
    if (quizContainable(shorter) && longer.find(shorter) != std::u16string_view::npos) return true;
  }
  const std::u16string_view stemA = quizStem(a);
  // One-unit stems do not count: 食べる and 食う share only the stem 食, yet they still clash below
  // because both cores are 食.
  if (stemA.size() >= 2 && stemA == quizStem(b)) return true;
  const std::u16string coreA = quizCore(a);
  // Fragments made only of hiragana or symbols have empty cores and never clash by this rule.
  return !coreA.empty() && coreA == quizCore(b);
}

std::u16string quizDisplayText(std::u16string_view gloss) {
  std::u16string buffer;
  return std::u16string(quizDisplayText(gloss, buffer));
}

std::u16string_view quizDisplayText(std::u16string_view gloss, std::u16string& shown) {
  shown.resize(gloss.size());
  std::size_t length = 0;
  for (std::size_t i = 0; i < gloss.size(); ++i) {
    // Drops each 【…】 marker anywhere in the gloss, not only at its start; an unclosed 【 is kept as
    // text.
    if (gloss[i] == MARKER_OPEN) {
      if (const std::size_t close = gloss.find(MARKER_CLOSE, i + 1); close != std::u16string_view::npos) {
        i = close;
        continue;
      }
    }
    shown[length++] = gloss[i];
  }
  std::size_t begin = 0;
  std::size_t end = length;
  while (begin < end && isTrimmed(shown[begin])) ++begin;
  while (end > begin && isTrimmed(shown[end - 1])) --end;
  // When markers and trimming leave nothing, as for a gloss that is only 【名】, the result is a view
  // of the caller's gloss, not of the buffer.
  if (begin == end) return gloss;
  return std::u16string_view(shown.data() + begin, end - begin);
}

std::u16string lowerAscii(std::u16string_view text) {
  std::u16string lowered(text);
  for (char16_t& unit : lowered) unit = lower(unit);
  return lowered;
}

bool quizGlossLeaksWord(std::u16string_view gloss, std::u16string_view headword) {
  // A plain substring test on lowered copies: headword Run leaks into a gloss containing
  // "running".
  return lowerAscii(gloss).find(lowerAscii(headword)) != std::u16string::npos;
}

std::vector<std::u16string> quizEnglishRuns(std::u16string_view text) {
  std::vector<std::u16string> runs;
  std::u16string run;
  for (const char16_t unit : text) {
    if (isAsciiLetter(unit)) {
      // Letters are lowered as they are collected; any other unit, a digit or apostrophe included,
      // ends the run.
      run.push_back(lower(unit));
    } else if (!run.empty()) {
      runs.push_back(std::move(run));
      run.clear();
    }
  }
  // Keeps a run that reaches the end of the text.
  if (!run.empty()) runs.push_back(std::move(run));
  return runs;
}

bool quizSharesHead(std::u16string_view headword, std::u16string_view gloss, std::size_t n) {
  const std::vector<std::u16string> glossRuns = quizEnglishRuns(gloss);
  for (const std::u16string& own : quizEnglishRuns(headword)) {
    if (own.size() < n) continue;
    for (const std::u16string& other : glossRuns) {
      // Only the first n letters are compared: with n = 3, the headword "national" and a gloss run
      // "nation" share "nat".
      if (other.size() >= n && std::equal(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(n), other.begin())) {
        return true;
      }
    }
  }
  return false;
}

bool quizNamesAnotherWord(std::u16string_view gloss) {
  const std::size_t size = gloss.size();
  const auto skipBlanks = [&](std::size_t at) {
    while (at < size && isBlank(gloss[at])) ++at;
    return at;
  };
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t unit = gloss[i];
    // An equals sign followed, after blanks, by an ASCII letter points at another word: ＝ damn
    // matches, while = 3 does not.
    if (unit == u'＝' || unit == u'=') {
      const std::size_t next = skipBlanks(i + 1);
      if (next < size && isAsciiLetter(gloss[next])) return true;
    } else if (isAsciiLetter(unit) && (i + 1 == size || !isAsciiLetter(gloss[i + 1]))) {
      std::size_t at = i + 1;
      if (at < size && gloss[at] == u'.') ++at;
      at = skipBlanks(at);
      if (at < size && gloss[at] == u'の') {
        const std::u16string_view rest = gloss.substr(at + 1);
        for (const std::u16string_view term : QUIZ_NAMING_TERMS) {
          if (rest.starts_with(term)) return true;
        }
      }
    }
  }
  return false;
}

bool quizShowsWordHint(std::u16string_view gloss, std::u16string_view headword) {
  // Any one of the three tests is enough.
  return quizGlossLeaksWord(gloss, headword) || quizSharesHead(headword, gloss, QUIZ_OWN_HEAD) ||
         quizNamesAnotherWord(gloss);
}

}  // namespace tesmel::core
