#include "engine/core/quiz.h"

#include <algorithm>
#include <cmath>

#include "engine/core/utf16.h"

namespace tesmel::core {
namespace {

constexpr std::uint32_t FNV_OFFSET_BASIS = 2166136261U;
constexpr std::uint32_t FNV_PRIME = 16777619U;
constexpr std::uint32_t RNG_INCREMENT = 0x6D2B79F5U;
constexpr int QUIZ_MAX_DISTANCE = QUIZ_MAX_LEVEL - QUIZ_MIN_LEVEL;

std::uint32_t fnvStep(std::uint32_t state, std::uint8_t byte) { return (state ^ byte) * FNV_PRIME; }

// A cheap necessary condition for containment: every unit of the needle sets a bit that
// the haystack must also have.
std::uint64_t unitBits(std::u16string_view text) {
  std::uint64_t bits = 0;
  for (const char16_t unit : text) bits |= std::uint64_t{1} << (unit & 63U);
  return bits;
}
bool mayContain(std::uint64_t haystack, std::uint64_t needle) { return (needle & ~haystack) == 0; }

bool sharesHead(const std::vector<std::u16string>& own, const std::vector<std::u16string>& other, std::size_t n) {
  for (const std::u16string& a : own) {
    if (a.size() < n) continue;
    for (const std::u16string& b : other) {
      if (b.size() >= n && a.compare(0, n, b, 0, n) == 0) return true;
    }
  }
  return false;
}

}  // namespace

std::uint32_t fnv1a32(std::string_view text) {
  std::uint32_t state = FNV_OFFSET_BASIS;
  for (const char byte : text) state = fnvStep(state, static_cast<std::uint8_t>(byte));
  return state;
}

std::uint32_t quizSeed(std::string_view wordID, std::uint64_t reps) {
  // The count enters as bytes, never as decimal text, so number formatting cannot differ.
  const auto count = static_cast<std::uint32_t>(reps);
  std::uint32_t state = fnv1a32(wordID);
  for (int shift = 0; shift < 32; shift += 8) state = fnvStep(state, static_cast<std::uint8_t>(count >> shift));
  return state;
}

std::uint32_t QuizRng::next() {
  state_ += RNG_INCREMENT;
  std::uint32_t t = (state_ ^ (state_ >> 15)) * (state_ | 1U);
  t = (t + ((t ^ (t >> 7)) * (t | 61U))) ^ t;
  return t ^ (t >> 14);
}

std::uint32_t QuizRng::below(std::uint32_t n) { return next() % n; }

QuizIndex::QuizIndex(std::span<const Word> entries) {
  entries_.reserve(entries.size());
  positions_.reserve(entries.size());
  std::unordered_map<std::u16string, std::uint32_t> displayNumbers;
  TextNumbers stems;
  TextNumbers cores;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Word& word = entries[i];
    const auto position = static_cast<std::uint32_t>(i);
    positions_.try_emplace(std::string(word.id), position);  // a repeated id keeps its first position

    Entry entry;
    entry.id = std::string(word.id);
    entry.level = word.level;
    const std::u16string gloss = toUtf16(word.gloss);
    const std::u16string headword = toUtf16(word.word);
    entry.group = quizGroup(gloss);
    const std::u16string display = quizDisplayText(gloss);
    const auto [shown, isNew] = displayNumbers.try_emplace(display, static_cast<std::uint32_t>(displays_.size()));
    if (isNew) displays_.push_back(toUtf8(display));
    entry.display = shown->second;
    entry.gloss = lowerAscii(gloss);
    entry.headword = lowerAscii(headword);
    entry.glossUnits = unitBits(entry.gloss);
    entry.glossRuns = quizEnglishRuns(gloss);
    entry.headRuns = quizEnglishRuns(headword);
    entry.longGlossRun = std::any_of(entry.glossRuns.begin(), entry.glossRuns.end(),
                                     [](const std::u16string& run) { return run.size() >= QUIZ_OTHER_HEAD; });
    for (const std::u16string& fragment : quizFragments(gloss)) {
      entry.fragments.push_back(internFragment(fragment, stems, cores));
    }
    // The hint test of quizShowsWordHint, reusing the lowered texts and runs.
    entry.hint = entry.gloss.find(entry.headword) != std::u16string::npos ||
                 sharesHead(entry.headRuns, entry.glossRuns, QUIZ_OWN_HEAD) || quizNamesAnotherWord(gloss);
    entry.inRange = word.level >= QUIZ_MIN_LEVEL && word.level <= QUIZ_MAX_LEVEL;
    if (entry.inRange && !entry.hint) {
      buckets_[static_cast<std::size_t>(entry.group)][static_cast<std::size_t>(word.level - QUIZ_MIN_LEVEL)].push_back(position);
    }
    entries_.push_back(std::move(entry));
  }
}

std::uint32_t QuizIndex::internFragment(const std::u16string& text, TextNumbers& stems, TextNumbers& cores) {
  const auto [found, isNew] = fragmentNumbers_.try_emplace(text, static_cast<std::uint32_t>(fragments_.size()));
  if (!isNew) return found->second;
  Fragment fragment;
  fragment.text = text;
  fragment.units = unitBits(text);
  fragment.containable = quizContainable(text);
  if (const std::u16string_view stem = quizStem(text); stem.size() >= 2) {
    fragment.stem = stems.try_emplace(std::u16string(stem), static_cast<std::uint32_t>(stems.size())).first->second;
  }
  if (std::u16string core = quizCore(text); !core.empty()) {
    fragment.core = cores.try_emplace(std::move(core), static_cast<std::uint32_t>(cores.size())).first->second;
  }
  fragments_.push_back(std::move(fragment));
  return found->second;
}

// quizFragmentsClash on interned fragments: numbers first, text containment last.
bool QuizIndex::fragmentsClash(std::uint32_t a, std::uint32_t b) const {
  if (a == b) return true;
  const Fragment& x = fragments_[a];
  const Fragment& y = fragments_[b];
  if (x.stem != NONE && x.stem == y.stem) return true;
  if (x.core != NONE && x.core == y.core) return true;
  if (x.text.size() == y.text.size()) return false;
  const Fragment& shorter = x.text.size() < y.text.size() ? x : y;
  const Fragment& longer = x.text.size() < y.text.size() ? y : x;
  return shorter.containable && mayContain(longer.units, shorter.units) &&
         longer.text.find(shorter.text) != std::u16string::npos;
}

bool QuizIndex::wordsClash(const Entry& a, const Entry& b) const {
  for (const std::uint32_t x : a.fragments) {
    for (const std::uint32_t y : b.fragments) {
      if (fragmentsClash(x, y)) return true;
    }
  }
  return false;
}

const std::vector<std::uint32_t>& QuizIndex::bucket(QuizGroup group, int level) const {
  return buckets_[static_cast<std::size_t>(group)][static_cast<std::size_t>(level - QUIZ_MIN_LEVEL)];
}

std::optional<QuizQuestion> QuizIndex::question(std::string_view wordID, std::uint32_t seed) const {
  QuizRefusal refusal{};
  return question(wordID, seed, refusal);
}

std::optional<QuizQuestion> QuizIndex::question(std::string_view wordID, std::uint32_t seed, QuizRefusal& refusal) const {
  const auto found = positions_.find(wordID);
  if (found == positions_.end()) {
    refusal = QuizRefusal::unknownWord;
    return std::nullopt;
  }
  const std::uint32_t p = found->second;
  const Entry& q = entries_[p];
  if (!q.inRange) {
    refusal = QuizRefusal::level;
    return std::nullopt;
  }
  if (q.hint) {
    refusal = QuizRefusal::hint;
    return std::nullopt;
  }
  const std::uint64_t headUnits = unitBits(q.headword);
  const bool longHeadRun = std::any_of(q.headRuns.begin(), q.headRuns.end(),
                                       [](const std::u16string& run) { return run.size() >= QUIZ_OTHER_HEAD; });
  QuizRng rng(seed);
  std::vector<std::uint32_t> chosen;
  std::vector<bool> claimed(displays_.size(), false);
  claimed[q.display] = true;
  std::vector<std::uint32_t> pool;

  const auto usable = [&](std::uint32_t c) {
    const Entry& candidate = entries_[c];
    if (c == p || claimed[candidate.display]) return false;
    // A gloss written as an inflection of the asked word ("haveの3人称単数現在形").
    if (mayContain(candidate.glossUnits, headUnits) && candidate.gloss.find(q.headword) != std::u16string::npos) return false;
    // The reverse direction: a gloss that mentions "written" when "write" is asked.
    if (longHeadRun && candidate.longGlossRun && sharesHead(q.headRuns, candidate.glossRuns, QUIZ_OTHER_HEAD)) return false;
    return !wordsClash(q, candidate);
  };

  for (int d = 0; d <= QUIZ_MAX_DISTANCE && chosen.size() < QUIZ_OPTION_COUNT - 1; ++d) {
    static const std::vector<std::uint32_t> NO_BUCKET;
    const int lowerLevel = q.level - d;
    const int upperLevel = q.level + d;
    const auto& lower = lowerLevel >= QUIZ_MIN_LEVEL ? bucket(q.group, lowerLevel) : NO_BUCKET;
    const auto& upper = d > 0 && upperLevel <= QUIZ_MAX_LEVEL ? bucket(q.group, upperLevel) : NO_BUCKET;
    // Both levels are scanned together in file order, not level by level.
    pool.clear();
    std::size_t li = 0;
    std::size_t ui = 0;
    while (li < lower.size() || ui < upper.size()) {
      const bool takeLower = ui == upper.size() || (li < lower.size() && lower[li] < upper[ui]);
      const std::uint32_t c = takeLower ? lower[li++] : upper[ui++];
      if (!usable(c)) continue;
      claimed[entries_[c].display] = true;  // stays claimed at every later distance
      pool.push_back(c);
    }
    while (chosen.size() < QUIZ_OPTION_COUNT - 1 && !pool.empty()) {
      const std::uint32_t j = rng.below(static_cast<std::uint32_t>(pool.size()));
      const std::uint32_t taken = pool[j];
      pool[j] = pool.back();
      pool.pop_back();
      // Two distractors that look alike (both 主要な) are never shown together; a
      // discarded word does not return to the pool.
      const bool clashes = std::any_of(chosen.begin(), chosen.end(),
                                       [&](std::uint32_t other) { return wordsClash(entries_[taken], entries_[other]); });
      if (!clashes) chosen.push_back(taken);
    }
  }
  if (chosen.size() < QUIZ_OPTION_COUNT - 1) {
    refusal = QuizRefusal::tooFewDistractors;
    return std::nullopt;
  }

  std::array<std::uint32_t, QUIZ_OPTION_COUNT> order = {p, chosen[0], chosen[1], chosen[2]};
  for (std::uint32_t i = QUIZ_OPTION_COUNT - 1; i >= 1; --i) std::swap(order[i], order[rng.below(i + 1)]);
  QuizQuestion result;
  for (std::size_t i = 0; i < QUIZ_OPTION_COUNT; ++i) {
    const Entry& entry = entries_[order[i]];
    result.options[i] = QuizOption{entry.id, displays_[entry.display]};
    if (order[i] == p) result.correctIndex = i;
  }
  return result;
}

Rating quizRating(bool correct, bool dontKnow, double seconds) {
  if (!correct || dontKnow) return Rating::again;
  // NaN fails both comparisons, so a broken clock never earns the lenient grade.
  return seconds >= 0 && seconds <= QUIZ_SLOW_SECONDS ? Rating::good : Rating::hard;
}

}  // namespace tesmel::core
