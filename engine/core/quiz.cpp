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

// A 12-bit slot of a fragment, stem or core number; the kinds land apart.
std::uint16_t keySlot(std::uint32_t kind, std::uint32_t value) {
  return static_cast<std::uint16_t>(((value + kind * 0x3C6EF372U) * 0x9E3779B1U) >> 20);
}
template <std::size_t N>
bool hasKey(const std::array<std::uint64_t, N>& keys, std::uint16_t slot) {
  return ((keys[slot >> 6] >> (slot & 63U)) & 1U) != 0;
}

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
  std::size_t glossBytes = 0;
  std::size_t headwordBytes = 0;
  for (const Word& word : entries) {
    glossBytes += word.gloss.size();
    headwordBytes += word.word.size();
  }
  // Sizes from the dictionary's own figures (UTF-8 bytes bound UTF-16 units), so that
  // building reallocates nothing; a few fragments per gloss.
  hot_.reserve(entries.size());
  entries_.reserve(entries.size());
  text_.reserve(glossBytes + headwordBytes);
  fragments_.reserve(entries.size() * 4);
  filters_.reserve(entries.size() * 4);
  ids_.reserve(entries.size(), headwordBytes);
  displays_.reserve(entries.size(), glossBytes);
  fragmentTexts_.reserve(entries.size() * 2, glossBytes);
  TextTable<char16_t> stems;
  TextTable<char16_t> cores;
  std::vector<Fragment> distinct;  // by fragment number
  std::vector<Filter> distinctFilters;
  stems.reserve(entries.size(), glossBytes);
  cores.reserve(entries.size(), glossBytes);
  distinct.reserve(entries.size() * 4);
  distinctFilters.reserve(entries.size() * 4);
  std::u16string scratch;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Word& word = entries[i];
    const auto position = static_cast<std::uint32_t>(i);
    Hot hot;
    Entry entry;
    hot.position = position;
    entry.id = ids_.intern(word.id);
    if (entry.id == firstEntry_.size()) firstEntry_.push_back(position);
    entry.level = word.level;
    const std::u16string gloss = toUtf16(word.gloss);
    const std::u16string headword = toUtf16(word.word);
    entry.group = quizGroup(gloss);
    hot.display = displays_.intern(quizDisplayText(gloss));
    entry.gloss = keepLowered(gloss);
    entry.headword = keepLowered(headword);
    hot.glossUnits = unitBits(view(entry.gloss));
    const std::vector<std::u16string> glossRuns = quizEnglishRuns(gloss);
    hot.longGlossRun = std::any_of(glossRuns.begin(), glossRuns.end(),
                                     [](const std::u16string& run) { return run.size() >= QUIZ_OTHER_HEAD; });

    hot.fragmentsBegin = static_cast<std::uint32_t>(fragments_.size());
    quizScanFragments(gloss, scratch, [&](std::u16string_view text) {
      const std::uint32_t number = fragmentTexts_.intern(text);
      if (number == distinct.size()) {
        Fragment fragment;
        fragment.number = number;
        fragment.length = static_cast<std::uint32_t>(text.size());
        fragment.containable = quizContainable(text);
        if (const std::u16string_view stem = quizStem(text); stem.size() >= 2) fragment.stem = stems.intern(stem);
        if (const std::u16string core = quizCore(text); !core.empty()) fragment.core = cores.intern(core);
        distinct.push_back(fragment);
        distinctFilters.push_back({unitBits(text),
                                   {keySlot(0, number), fragment.stem == NONE ? NO_KEY : keySlot(1, fragment.stem),
                                    fragment.core == NONE ? NO_KEY : keySlot(2, fragment.core)},
                                   fragment.containable});
      }
      const auto begin = fragments_.begin() + hot.fragmentsBegin;
      if (std::none_of(begin, fragments_.end(), [&](const Fragment& kept) { return kept.number == number; })) {
        fragments_.push_back(distinct[number]);
        filters_.push_back(distinctFilters[number]);
      }
    });
    hot.fragmentsEnd = static_cast<std::uint32_t>(fragments_.size());

    // The hint test of quizShowsWordHint, reusing the lowered texts and runs.
    entry.hint = view(entry.gloss).find(view(entry.headword)) != std::u16string_view::npos ||
                 (!glossRuns.empty() && sharesHead(quizEnglishRuns(headword), glossRuns, QUIZ_OWN_HEAD)) ||
                 quizNamesAnotherWord(gloss);
    entry.inRange = word.level >= QUIZ_MIN_LEVEL && word.level <= QUIZ_MAX_LEVEL;
    hot_.push_back(hot);
    entries_.push_back(entry);
  }
  layOutByBucket();
}

void QuizIndex::layOutByBucket() {
  // Entries in no bucket (a hint, a level out of range) come last; they are never offered.
  const auto bucketOf = [](const Entry& entry) -> std::size_t {
    if (!entry.inRange || entry.hint) return QUIZ_GROUP_COUNT * QUIZ_MAX_LEVEL;
    return static_cast<std::size_t>(entry.group) * QUIZ_MAX_LEVEL + static_cast<std::size_t>(entry.level - QUIZ_MIN_LEVEL);
  };
  std::vector<std::uint32_t> order(entries_.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return bucketOf(entries_[a]) < bucketOf(entries_[b]); });
  std::vector<Hot> hots;
  std::vector<Entry> entries;
  std::vector<Fragment> fragments;
  std::vector<Filter> filters;
  hots.reserve(hot_.size());
  entries.reserve(entries_.size());
  fragments.reserve(fragments_.size());
  filters.reserve(filters_.size());
  std::vector<std::uint32_t> slotOf(entries_.size());
  for (const std::uint32_t position : order) {
    const Entry& entry = entries_[position];
    Hot hot = hot_[position];
    const auto begin = static_cast<std::uint32_t>(fragments.size());
    fragments.insert(fragments.end(), fragments_.begin() + hot.fragmentsBegin, fragments_.begin() + hot.fragmentsEnd);
    filters.insert(filters.end(), filters_.begin() + hot.fragmentsBegin, filters_.begin() + hot.fragmentsEnd);
    hot.fragmentsBegin = begin;
    hot.fragmentsEnd = static_cast<std::uint32_t>(fragments.size());
    slotOf[position] = static_cast<std::uint32_t>(entries.size());
    if (const std::size_t b = bucketOf(entry); b < QUIZ_GROUP_COUNT * QUIZ_MAX_LEVEL) {
      Bucket& bucket = buckets_[b / QUIZ_MAX_LEVEL][b % QUIZ_MAX_LEVEL];
      if (bucket.begin == bucket.end) bucket.begin = slotOf[position];
      bucket.end = slotOf[position] + 1;
    }
    hots.push_back(hot);
    entries.push_back(entry);
  }
  hot_ = std::move(hots);
  entries_ = std::move(entries);
  fragments_ = std::move(fragments);
  filters_ = std::move(filters);
  for (std::uint32_t& first : firstEntry_) first = slotOf[first];
}

QuizIndex::Span QuizIndex::keepLowered(std::u16string_view text) {
  const Span span{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(text.size())};
  for (const char16_t unit : text) text_.push_back(unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit);
  return span;
}

// quizFragmentsClash on interned fragments: numbers first, text containment last.
bool QuizIndex::fragmentsClash(std::uint32_t i, std::uint32_t j) const {
  // The filters first: equal numbers have equal key slots, and a contained fragment's
  // unit bits are a subset of its container's. Only a pair that passes reads the records.
  const Filter& a = filters_[i];
  const Filter& b = filters_[j];
  const bool sameKey = a.keys[0] == b.keys[0] || (a.keys[1] != NO_KEY && a.keys[1] == b.keys[1]) ||
                       (a.keys[2] != NO_KEY && a.keys[2] == b.keys[2]);
  const bool mayNest = (a.containable && mayContain(b.units, a.units)) || (b.containable && mayContain(a.units, b.units));
  if (!sameKey && !mayNest) return false;
  const Fragment& x = fragments_[i];
  const Fragment& y = fragments_[j];
  if (x.number == y.number) return true;
  if (x.stem != NONE && x.stem == y.stem) return true;
  if (x.core != NONE && x.core == y.core) return true;
  if (x.length == y.length) return false;
  const bool xShorter = x.length < y.length;
  const Fragment& shorter = xShorter ? x : y;
  const Fragment& longer = xShorter ? y : x;
  return shorter.containable &&
         fragmentTexts_.text(longer.number).find(fragmentTexts_.text(shorter.number)) != std::u16string_view::npos;
}

QuizIndex::Asked QuizIndex::prepare(const Hot& asked) const {
  Asked prepared;
  const auto set = [&](std::uint16_t slot) { prepared.keys[slot >> 6] |= std::uint64_t{1} << (slot & 63U); };
  for (std::uint32_t i = asked.fragmentsBegin; i < asked.fragmentsEnd; ++i) {
    for (const std::uint16_t slot : filters_[i].keys) {
      if (slot != NO_KEY) set(slot);
    }
    prepared.units |= filters_[i].units;
  }
  return prepared;
}

// wordsClash(asked, candidate), with the exact pair test run only for a candidate fragment
// that shares a key slot with the asked word or could be one side of a containment.
bool QuizIndex::clashesWithAsked(const Asked& prepared, const Hot& asked, const Hot& candidate) const {
  std::uint64_t candidateUnits = 0;
  for (std::uint32_t j = candidate.fragmentsBegin; j < candidate.fragmentsEnd; ++j) {
    const Filter& filter = filters_[j];
    candidateUnits |= filter.units;
    const bool suspect = hasKey(prepared.keys, filter.keys[0]) | hasKey(prepared.keys, filter.keys[1]) |
                         hasKey(prepared.keys, filter.keys[2]) |
                         (filter.containable & mayContain(prepared.units, filter.units));
    if (!suspect) continue;
    for (std::uint32_t i = asked.fragmentsBegin; i < asked.fragmentsEnd; ++i) {
      if (fragmentsClash(i, j)) return true;
    }
  }
  // The asked word's fragments as the shorter side of a containment.
  for (std::uint32_t i = asked.fragmentsBegin; i < asked.fragmentsEnd; ++i) {
    if (!filters_[i].containable || !mayContain(candidateUnits, filters_[i].units)) continue;
    for (std::uint32_t j = candidate.fragmentsBegin; j < candidate.fragmentsEnd; ++j) {
      if (fragmentsClash(i, j)) return true;
    }
  }
  return false;
}

bool QuizIndex::wordsClash(const Hot& a, const Hot& b) const {
  for (std::uint32_t i = a.fragmentsBegin; i < a.fragmentsEnd; ++i) {
    for (std::uint32_t j = b.fragmentsBegin; j < b.fragmentsEnd; ++j) {
      if (fragmentsClash(i, j)) return true;
    }
  }
  return false;
}



std::optional<QuizQuestion> QuizIndex::question(std::string_view wordID, std::uint32_t seed) const {
  QuizRefusal refusal{};
  return question(wordID, seed, refusal);
}

std::optional<QuizQuestion> QuizIndex::question(std::string_view wordID, std::uint32_t seed, QuizRefusal& refusal) const {
  const auto id = ids_.find(wordID);
  if (!id) {
    refusal = QuizRefusal::unknownWord;
    return std::nullopt;
  }
  const std::uint32_t p = firstEntry_[*id];
  const Entry& q = entries_[p];
  if (!q.inRange) {
    refusal = QuizRefusal::level;
    return std::nullopt;
  }
  if (q.hint) {
    refusal = QuizRefusal::hint;
    return std::nullopt;
  }
  const std::u16string_view head = view(q.headword);
  const std::uint64_t headUnits = unitBits(head);
  const std::vector<std::u16string> headRuns = quizEnglishRuns(head);
  const bool longHeadRun = std::any_of(headRuns.begin(), headRuns.end(),
                                       [](const std::u16string& run) { return run.size() >= QUIZ_OTHER_HEAD; });
  const Hot& asked = hot_[p];
  const Asked prepared = prepare(asked);
  QuizRng rng(seed);
  std::vector<std::uint32_t> chosen;
  std::vector<std::uint64_t> claimed((displays_.size() + 63) / 64, 0);  // by display-text number
  const auto isClaimed = [&](std::uint32_t display) { return ((claimed[display >> 6] >> (display & 63U)) & 1U) != 0; };
  const auto claim = [&](std::uint32_t display) { claimed[display >> 6] |= std::uint64_t{1} << (display & 63U); };
  claim(asked.display);
  std::vector<std::uint32_t> pool;
  chosen.reserve(QUIZ_OPTION_COUNT - 1);

  const auto usable = [&](std::uint32_t c) {
    const Hot& candidate = hot_[c];
    if (c == p || isClaimed(candidate.display)) return false;
    // A gloss written as an inflection of the asked word ("haveの3人称単数現在形").
    if (mayContain(candidate.glossUnits, headUnits) &&
        view(entries_[c].gloss).find(head) != std::u16string_view::npos) {
      return false;
    }
    // The reverse direction: a gloss that mentions "written" when "write" is asked.
    if (longHeadRun && candidate.longGlossRun &&
        sharesHead(headRuns, quizEnglishRuns(view(entries_[c].gloss)), QUIZ_OTHER_HEAD)) {
      return false;
    }
    return !clashesWithAsked(prepared, asked, candidate);
  };

  for (int d = 0; d <= QUIZ_MAX_DISTANCE && chosen.size() < QUIZ_OPTION_COUNT - 1; ++d) {
    const int lowerLevel = q.level - d;
    const int upperLevel = q.level + d;
    const auto levelBucket = [&](int level) { return buckets_[static_cast<std::size_t>(q.group)][static_cast<std::size_t>(level - QUIZ_MIN_LEVEL)]; };
    const Bucket lower = lowerLevel >= QUIZ_MIN_LEVEL ? levelBucket(lowerLevel) : Bucket{};
    const Bucket upper = d > 0 && upperLevel <= QUIZ_MAX_LEVEL ? levelBucket(upperLevel) : Bucket{};
    // Both levels are scanned together in file order, not level by level.
    pool.clear();
    pool.reserve((lower.end - lower.begin) + (upper.end - upper.begin));
    std::uint32_t li = lower.begin;
    std::uint32_t ui = upper.begin;
    while (li < lower.end || ui < upper.end) {
      const bool takeLower = ui == upper.end || (li < lower.end && hot_[li].position < hot_[ui].position);
      const std::uint32_t c = takeLower ? li++ : ui++;
      if (!usable(c)) continue;
      claim(hot_[c].display);  // stays claimed at every later distance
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
                                       [&](std::uint32_t other) { return wordsClash(hot_[taken], hot_[other]); });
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
    result.options[i] =
        QuizOption{std::string(ids_.text(entries_[order[i]].id)), toUtf8(displays_.text(hot_[order[i]].display))};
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
