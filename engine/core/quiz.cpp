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

namespace {

// Texts waiting to be interned: a stretch of a shared buffer and its hash, gathered first
// so that the interning passes can prefetch their slots ahead.
struct Pending {
  std::uint32_t begin = 0;
  std::uint32_t length = 0;
  std::uint64_t hash = 0;
};

// How many interns ahead a slot is prefetched: enough to cover a miss to memory.
constexpr std::size_t PREFETCH_AHEAD = 16;

// Interns every text of `pending` (stretches of `units`) in order into `table`, giving
// each its number through `take(i, number)`.
template <class Take>
void internAll(TextTable<char16_t>& table, const std::vector<char16_t>& units, const std::vector<Pending>& pending,
               Take take) {
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (i + PREFETCH_AHEAD < pending.size()) table.prefetch(pending[i + PREFETCH_AHEAD].hash);
    const Pending& text = pending[i];
    take(i, table.intern(std::u16string_view(units.data() + text.begin, text.length), text.hash));
  }
}

// Appends `text` to `units` as one pending text.
Pending keep(std::vector<char16_t>& units, std::u16string_view text) {
  const Pending pending{static_cast<std::uint32_t>(units.size()), static_cast<std::uint32_t>(text.size()),
                        TextTable<char16_t>::hashOf(text)};
  units.insert(units.end(), text.begin(), text.end());
  return pending;
}

}  // namespace

QuizIndex::QuizIndex(std::span<const Word> entries) {
  std::size_t glossBytes = 0;
  std::size_t headwordBytes = 0;
  for (const Word& word : entries) {
    glossBytes += word.gloss.size();
    headwordBytes += word.word.size();
  }
  // Sizes from the dictionary's own figures (UTF-8 bytes bound UTF-16 units), so that
  // building reallocates nothing; a few fragments per gloss.
  const std::size_t count = entries.size();
  text_.reserve(glossBytes + headwordBytes);
  ids_.reserve(count, headwordBytes);
  displays_.reserve(count, glossBytes);
  fragmentTexts_.reserve(count * 4, glossBytes * 2);

  // 1. Each entry's own texts, in file order, and its id; the other texts to be interned
  // are only gathered.
  std::vector<Hot> hots(count);
  std::vector<Entry> byPosition(count);
  std::vector<char16_t> pendingUnits;  // display texts and fragments
  pendingUnits.reserve(glossBytes * 2);
  std::vector<Pending> pendingDisplays(count);
  std::vector<Pending> pendingFragments;  // every entry's fragments in turn, repeats included
  pendingFragments.reserve(count * 4);
  std::vector<std::uint32_t> fragmentsEnd(count);  // each entry's end in pendingFragments
  std::u16string gloss;
  std::u16string headword;
  std::u16string scratch;
  // The entries' texts lie far apart in the dictionary file, so each is fetched a few
  // entries ahead; ids are hashed ahead too, so that their slots can be fetched.
  std::vector<std::uint64_t> idHashes(count);
  const auto hashID = [&](std::size_t k) {
    if (k >= count) return;
    idHashes[k] = TextTable<char>::hashOf(entries[k].id);
    ids_.prefetch(idHashes[k]);
  };
  for (std::size_t k = 0; k < PREFETCH_AHEAD; ++k) hashID(k);
  for (std::size_t i = 0; i < count; ++i) {
    // In line: GCC drops a call to a function that does nothing but prefetch.
    if (const std::size_t k = i + 2 * PREFETCH_AHEAD; k < count) {
      __builtin_prefetch(entries[k].id.data());
      __builtin_prefetch(entries[k].word.data());
      __builtin_prefetch(entries[k].gloss.data());
    }
    hashID(i + PREFETCH_AHEAD);
    const Word& word = entries[i];
    Hot& hot = hots[i];
    Entry& entry = byPosition[i];
    hot.position = static_cast<std::uint32_t>(i);
    // A repeated id keeps its first entry.
    entry.id = ids_.intern(word.id, idHashes[i]);
    if (entry.id == firstEntry_.size()) firstEntry_.push_back(static_cast<std::uint32_t>(i));
    entry.level = word.level;
    toUtf16(word.gloss, gloss);
    toUtf16(word.word, headword);
    entry.group = quizGroup(gloss);
    pendingDisplays[i] = keep(pendingUnits, quizDisplayText(gloss, scratch));
    entry.gloss = keepLowered(gloss);
    entry.headword = keepLowered(headword);
    hot.glossUnits = unitBits(view(entry.gloss));
    const std::vector<std::u16string> glossRuns = quizEnglishRuns(gloss);
    hot.longGlossRun = std::any_of(glossRuns.begin(), glossRuns.end(),
                                     [](const std::u16string& run) { return run.size() >= QUIZ_OTHER_HEAD; });
    quizScanFragments(gloss, scratch,
                      [&](std::u16string_view text) { pendingFragments.push_back(keep(pendingUnits, text)); });
    fragmentsEnd[i] = static_cast<std::uint32_t>(pendingFragments.size());
    // The hint test of quizShowsWordHint, reusing the lowered texts and runs.
    entry.hint = view(entry.gloss).find(view(entry.headword)) != std::u16string_view::npos ||
                 (!glossRuns.empty() && sharesHead(quizEnglishRuns(headword), glossRuns, QUIZ_OWN_HEAD)) ||
                 quizNamesAnotherWord(gloss);
    entry.inRange = word.level >= QUIZ_MIN_LEVEL && word.level <= QUIZ_MAX_LEVEL;
  }

  // 2. Display texts.
  internAll(displays_, pendingUnits, pendingDisplays, [&](std::size_t i, std::uint32_t number) { hots[i].display = number; });

  // 3. Fragments: numbers, and each entry's distinct ones in order of first appearance.
  // A fragment text seen for the first time gets its stem and core. They go into the same
  // table (numbers are only ever compared kind with kind), so a stem or core that is the
  // whole fragment, as for most fragments, needs no lookup of its own.
  std::vector<Fragment> distinct;
  distinct.reserve(count * 2);
  std::vector<std::uint32_t> placeOf;  // by text number: place in `distinct`, or NONE
  placeOf.reserve(count * 4);
  std::vector<std::uint32_t> places;  // each entry's distinct fragments (places) in turn
  places.reserve(pendingFragments.size());
  std::vector<std::uint32_t> placesEnd(count);
  std::vector<char16_t> derivedUnits;  // stems and cores that are not their whole fragment
  derivedUnits.reserve(glossBytes * 2);
  std::vector<Pending> pendingDerived;
  // Where each derived number goes: its fragment's place, and whether it is the core.
  std::vector<std::pair<std::uint32_t, bool>> derivedOwners;
  std::size_t entryIndex = 0;
  std::size_t entryPlacesBegin = 0;
  internAll(fragmentTexts_, pendingUnits, pendingFragments, [&](std::size_t f, std::uint32_t number) {
    while (f >= fragmentsEnd[entryIndex]) {
      placesEnd[entryIndex++] = static_cast<std::uint32_t>(places.size());
      entryPlacesBegin = places.size();
    }
    if (number >= placeOf.size()) placeOf.resize(number + 1, NONE);
    if (placeOf[number] == NONE) {
      placeOf[number] = static_cast<std::uint32_t>(distinct.size());
      const std::u16string_view text(pendingUnits.data() + pendingFragments[f].begin, pendingFragments[f].length);
      Fragment& fragment = distinct.emplace_back();
      fragment.number = number;
      fragment.length = static_cast<std::uint32_t>(text.size());
      fragment.containable = quizContainable(text);
      if (const std::u16string_view stem = quizStem(text); stem.size() == text.size()) {
        fragment.stem = text.size() >= 2 ? number : NONE;
      } else if (stem.size() >= 2) {
        pendingDerived.push_back(keep(derivedUnits, stem));
        derivedOwners.emplace_back(placeOf[number], false);
      }
      if (const std::u16string core = quizCore(text); core == text) {
        fragment.core = number;
      } else if (!core.empty()) {
        pendingDerived.push_back(keep(derivedUnits, core));
        derivedOwners.emplace_back(placeOf[number], true);
      }
    }
    const auto begin = places.begin() + static_cast<std::ptrdiff_t>(entryPlacesBegin);
    if (std::find(begin, places.end(), placeOf[number]) == places.end()) places.push_back(placeOf[number]);
  });
  for (; entryIndex < count; ++entryIndex) placesEnd[entryIndex] = static_cast<std::uint32_t>(places.size());

  // 4. The other stems and cores, and the filters of every distinct fragment.
  internAll(fragmentTexts_, derivedUnits, pendingDerived,
            [&](std::size_t i, std::uint32_t number) {
              Fragment& owner = distinct[derivedOwners[i].first];
              (derivedOwners[i].second ? owner.core : owner.stem) = number;
            });
  std::vector<Filter> distinctFilters(distinct.size());
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    const Fragment& fragment = distinct[k];
    distinctFilters[k] = {unitBits(fragmentTexts_.text(fragment.number)),
                          {keySlot(0, fragment.number), fragment.stem == NONE ? NO_KEY : keySlot(1, fragment.stem),
                           fragment.core == NONE ? NO_KEY : keySlot(2, fragment.core)},
                          fragment.containable};
  }

  // 5. Everything stored bucket by bucket (stable, so file order within a bucket), each
  // entry's fragments beside it. Entries in no bucket (a hint, a level out of range) come
  // last; they are never offered.
  constexpr std::size_t OUTSIDE = QUIZ_GROUP_COUNT * QUIZ_MAX_LEVEL;
  const auto bucketOf = [](const Entry& entry) -> std::size_t {
    if (!entry.inRange || entry.hint) return OUTSIDE;
    return static_cast<std::size_t>(entry.group) * QUIZ_MAX_LEVEL + static_cast<std::size_t>(entry.level - QUIZ_MIN_LEVEL);
  };
  std::array<std::uint32_t, OUTSIDE + 3> starts{};  // starts[b + 1]: where bucket b begins
  for (const Entry& entry : byPosition) ++starts[bucketOf(entry) + 2];
  for (std::size_t b = 2; b < starts.size(); ++b) starts[b] += starts[b - 1];
  std::vector<std::uint32_t> slotOf(count);
  for (std::size_t i = 0; i < count; ++i) slotOf[i] = starts[bucketOf(byPosition[i]) + 1]++;
  // Each bucket's counter now stands at its end, which is where the next one begins.
  for (std::size_t b = 0; b < OUTSIDE; ++b) buckets_[b / QUIZ_MAX_LEVEL][b % QUIZ_MAX_LEVEL] = {starts[b], starts[b + 1]};
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[slotOf[i]] = i;
  hot_.reserve(count);
  entries_.reserve(count);
  fragments_.reserve(places.size());
  filters_.reserve(places.size());
  for (const std::uint32_t position : order) {
    Hot hot = hots[position];
    hot.fragmentsBegin = static_cast<std::uint32_t>(fragments_.size());
    for (std::uint32_t k = position == 0 ? 0 : placesEnd[position - 1]; k < placesEnd[position]; ++k) {
      fragments_.push_back(distinct[places[k]]);
      filters_.push_back(distinctFilters[places[k]]);
    }
    hot.fragmentsEnd = static_cast<std::uint32_t>(fragments_.size());
    hot_.push_back(hot);
    entries_.push_back(byPosition[position]);
  }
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
