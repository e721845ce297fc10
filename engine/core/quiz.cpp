#include "engine/core/quiz.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/parallel.h"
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

// How a fragment's stem or core is stored: as the fragment itself (most are), as a text
// of its own, or not at all (a stem under two units, an empty core).
enum class Derived : std::uint8_t { none, whole, own };

// A fragment's stem and core, worked out beside it, and the numbers of the three texts
// once interned.
struct FragmentParts {
  Pending stem;  // when stemKind is own
  Pending core;  // when coreKind is own
  std::uint64_t units = 0;  // unitBits of the fragment
  std::uint32_t number = 0;
  std::uint32_t stemNumber = 0;  // when stemKind is own
  std::uint32_t coreNumber = 0;  // when coreKind is own
  Derived stemKind = Derived::none;
  Derived coreKind = Derived::none;
  bool containable = false;
};

// A stretch of the entry array, read on a core of its own. Everything that depends on one
// entry alone is worked out here; the texts to be interned are gathered with their hashes,
// since interning numbers texts in order of first sight and so runs on one thread after.
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<char16_t> lowered;            // each entry's gloss and headword, ASCII A-Z lowered
  std::vector<char16_t> units;              // display texts, fragments, stems and cores
  std::vector<std::uint64_t> idHashes;      // one per entry
  std::vector<Pending> displays;            // one per entry
  std::vector<Pending> fragments;           // each entry's distinct fragments in turn
  std::vector<FragmentParts> parts;         // beside `fragments`

  // Appends `text` to `units` as one pending text.
  Pending keep(std::u16string_view text) {
    const Pending pending{static_cast<std::uint32_t>(units.size()), static_cast<std::uint32_t>(text.size()),
                          TextTable<char16_t>::hashOf(text)};
    units.insert(units.end(), text.begin(), text.end());
    return pending;
  }
  std::u16string_view text(const Pending& pending) const { return {units.data() + pending.begin, pending.length}; }
};

// Below this many entries a stretch's thread costs more than it saves.
constexpr std::size_t MIN_STRETCH = 1024;

std::vector<Stretch> cutIntoStretches(std::size_t count) {
  const std::size_t parts = std::clamp<std::size_t>(count / MIN_STRETCH, 1, corePartCount());
  std::vector<Stretch> stretches(parts);
  for (std::size_t k = 0; k < parts; ++k) {
    stretches[k].begin = count * k / parts;
    stretches[k].end = count * (k + 1) / parts;
  }
  return stretches;
}

}  // namespace

QuizIndex::QuizIndex(std::span<const Word> entries) {
  const std::size_t count = entries.size();
  std::vector<Hot> hots(count);
  std::vector<Entry> byPosition(count);

  // 1. Each entry on its own, stretch by stretch on several cores: group, lowered texts,
  // runs, hint, and the texts to be interned.
  std::vector<Stretch> stretches = cutIntoStretches(count);
  forEachPart(std::span(stretches), [&](Stretch& stretch) {
    std::size_t glossBytes = 0;
    std::size_t headwordBytes = 0;
    for (std::size_t i = stretch.begin; i < stretch.end; ++i) {
      glossBytes += entries[i].gloss.size();
      headwordBytes += entries[i].word.size();
    }
    // UTF-8 bytes bound UTF-16 units: the lowered texts never grow past this, the others
    // rarely (display text and fragments each at most the gloss, a few stems and cores).
    const std::size_t size = stretch.end - stretch.begin;
    stretch.lowered.reserve(glossBytes + headwordBytes);
    stretch.units.reserve(glossBytes * 2 + glossBytes / 2);
    stretch.idHashes.reserve(size);
    stretch.displays.reserve(size);
    stretch.fragments.reserve(size * 4);
    stretch.parts.reserve(size * 4);
    const auto keepLowered = [&stretch](std::u16string_view text) {
      const Span span{static_cast<std::uint32_t>(stretch.lowered.size()), static_cast<std::uint32_t>(text.size())};
      for (const char16_t unit : text) {
        stretch.lowered.push_back(unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit);
      }
      return span;
    };
    const auto lowered = [&stretch](Span span) { return std::u16string_view(stretch.lowered.data() + span.begin, span.length); };
    std::u16string gloss;
    std::u16string headword;
    std::u16string scratch;
    std::u16string coreScratch;
    for (std::size_t i = stretch.begin; i < stretch.end; ++i) {
      // The entries' texts lie far apart in the dictionary file, so each is fetched a few
      // entries ahead. In line: GCC drops a call to a function that does nothing but prefetch.
      if (const std::size_t k = i + PREFETCH_AHEAD; k < stretch.end) {
        __builtin_prefetch(entries[k].id.data());
        __builtin_prefetch(entries[k].word.data());
        __builtin_prefetch(entries[k].gloss.data());
      }
      const Word& word = entries[i];
      Hot& hot = hots[i];
      Entry& entry = byPosition[i];
      hot.position = static_cast<std::uint32_t>(i);
      stretch.idHashes.push_back(TextTable<char>::hashOf(word.id));
      entry.level = word.level;
      entry.inRange = word.level >= QUIZ_MIN_LEVEL && word.level <= QUIZ_MAX_LEVEL;
      toUtf16(word.gloss, gloss);
      toUtf16(word.word, headword);
      entry.group = quizGroup(gloss);
      stretch.displays.push_back(stretch.keep(quizDisplayText(gloss, scratch)));
      entry.gloss = keepLowered(gloss);
      entry.headword = keepLowered(headword);
      hot.glossUnits = unitBits(lowered(entry.gloss));
      const std::vector<std::u16string> glossRuns = quizEnglishRuns(gloss);
      hot.longGlossRun = std::any_of(glossRuns.begin(), glossRuns.end(),
                                     [](const std::u16string& run) { return run.size() >= QUIZ_OTHER_HEAD; });
      // Each entry's distinct fragments, in order of first appearance.
      const auto entryFragments = static_cast<std::uint32_t>(stretch.fragments.size());
      quizScanFragments(gloss, scratch, [&](std::u16string_view text) {
        for (std::size_t f = entryFragments; f < stretch.fragments.size(); ++f) {
          if (stretch.text(stretch.fragments[f]) == text) return;
        }
        stretch.fragments.push_back(stretch.keep(text));
        FragmentParts& parts = stretch.parts.emplace_back();
        parts.units = unitBits(text);
        parts.containable = quizContainable(text);
        if (const std::u16string_view stem = quizStem(text); stem.size() == text.size()) {
          parts.stemKind = text.size() >= 2 ? Derived::whole : Derived::none;
        } else if (stem.size() >= 2) {
          parts.stem = stretch.keep(stem);
          parts.stemKind = Derived::own;
        }
        if (const std::u16string_view core = quizCore(text, coreScratch); core == text) {
          parts.coreKind = Derived::whole;
        } else if (!core.empty()) {
          parts.core = stretch.keep(core);
          parts.coreKind = Derived::own;
        }
      });
      hot.fragmentsBegin = entryFragments;  // in the stretch's fragments, until laid out
      hot.fragmentsEnd = static_cast<std::uint32_t>(stretch.fragments.size());
      // The hint test of quizShowsWordHint, reusing the lowered texts and runs.
      entry.hint = lowered(entry.gloss).find(lowered(entry.headword)) != std::u16string_view::npos ||
                   (!glossRuns.empty() && sharesHead(quizEnglishRuns(headword), glossRuns, QUIZ_OWN_HEAD)) ||
                   quizNamesAnotherWord(gloss);
    }
  });

  // 2. The texts are interned: ids, display texts, and fragments with their stems and
  // cores, all at once. A table numbers its texts in order of first sight, so each table
  // (and each shard of the fragments' one) stays on one thread.
  std::size_t loweredUnits = 0;
  for (const Stretch& stretch : stretches) loweredUnits += stretch.lowered.size();
  constexpr std::uint32_t SHARDS = 1U << SHARD_BITS;
  const auto internShard = [&](std::uint32_t shard) {
    TextTable<char16_t>& table = fragmentTexts_[shard];
    // A few fragments per entry, and a stem or core for some (more would only rehash).
    table.reserve(count * 3 / SHARDS, loweredUnits * 2 / SHARDS);
    const auto intern = [&](const Stretch& stretch, const Pending& text) {
      return (table.intern(stretch.text(text), text.hash) << SHARD_BITS) | shard;
    };
    for (Stretch& stretch : stretches) {
      for (std::size_t f = 0; f < stretch.fragments.size(); ++f) {
        FragmentParts& parts = stretch.parts[f];
        if (shardOf(stretch.fragments[f].hash) == shard) parts.number = intern(stretch, stretch.fragments[f]);
        if (parts.stemKind == Derived::own && shardOf(parts.stem.hash) == shard) parts.stemNumber = intern(stretch, parts.stem);
        if (parts.coreKind == Derived::own && shardOf(parts.core.hash) == shard) parts.coreNumber = intern(stretch, parts.core);
      }
    }
  };
  const auto internIDs = [&] {
    // With the lowered texts side by side; a repeated id keeps its first entry.
    text_.reserve(loweredUnits);
    ids_.reserve(count, loweredUnits);
    for (const Stretch& stretch : stretches) {
      const auto offset = static_cast<std::uint32_t>(text_.size());
      text_.insert(text_.end(), stretch.lowered.begin(), stretch.lowered.end());
      for (std::size_t i = stretch.begin; i < stretch.end; ++i) {
        byPosition[i].gloss.begin += offset;
        byPosition[i].headword.begin += offset;
      }
    }
    for (const Stretch& stretch : stretches) {
      const std::size_t size = stretch.end - stretch.begin;
      for (std::size_t j = 0; j < size; ++j) {
        if (j + PREFETCH_AHEAD < size) ids_.prefetch(stretch.idHashes[j + PREFETCH_AHEAD]);
        const std::size_t i = stretch.begin + j;
        byPosition[i].id = ids_.intern(entries[i].id, stretch.idHashes[j]);
        if (byPosition[i].id == firstEntry_.size()) firstEntry_.push_back(static_cast<std::uint32_t>(i));
      }
    }
  };
  const auto internDisplays = [&] {
    displays_.reserve(count, loweredUnits);
    for (const Stretch& stretch : stretches) {
      internAll(displays_, stretch.units, stretch.displays,
                [&](std::size_t j, std::uint32_t number) { hots[stretch.begin + j].display = number; });
    }
  };
  std::vector<std::function<void()>> tables;
  for (std::uint32_t shard = 0; shard < SHARDS; ++shard) tables.emplace_back([&internShard, shard] { internShard(shard); });
  tables.emplace_back(internIDs);
  tables.emplace_back(internDisplays);
  // The index's own arrays, sized beside the interning: their first touch is most of
  // their cost. Each entry's fragments are distinct already.
  std::size_t fragmentCount = 0;
  for (const Stretch& stretch : stretches) fragmentCount += stretch.fragments.size();
  tables.emplace_back([&] { hot_.resize(count); });
  tables.emplace_back([&] { entries_.resize(count); });
  tables.emplace_back([&] { fragments_.resize(fragmentCount); });
  tables.emplace_back([&] { filters_.resize(fragmentCount); });
  tables.emplace_back([&] { nestUnits_.resize(fragmentCount); });
  forEachPart(std::span(tables), [](const std::function<void()>& intern) { intern(); });

  // 3. Everything stored bucket by bucket (stable, so file order within a bucket), each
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
  std::vector<std::uint32_t> stretchOf(count);  // by position
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    std::fill(stretchOf.begin() + static_cast<std::ptrdiff_t>(stretches[k].begin),
              stretchOf.begin() + static_cast<std::ptrdiff_t>(stretches[k].end), static_cast<std::uint32_t>(k));
  }
  // Where each slot's fragments begin; then every slot is filled in, in stretches of slots
  // on several cores.
  std::vector<std::uint32_t> fragmentsBegin(count + 1, 0);
  for (std::size_t slot = 0; slot < count; ++slot) {
    const Hot& hot = hots[order[slot]];
    fragmentsBegin[slot + 1] = fragmentsBegin[slot] + (hot.fragmentsEnd - hot.fragmentsBegin);
  }
  // Equal texts have equal numbers, so equal fragments get equal records.
  const auto fragmentOf = [](const Stretch& own, std::uint32_t f) {
    const FragmentParts& parts = own.parts[f];
    const auto derivedNumber = [&](Derived kind, std::uint32_t number) {
      return kind == Derived::whole ? parts.number : kind == Derived::own ? number : NONE;
    };
    Fragment fragment;
    fragment.number = parts.number;
    fragment.length = own.fragments[f].length;
    fragment.containable = parts.containable;
    fragment.stem = derivedNumber(parts.stemKind, parts.stemNumber);
    fragment.core = derivedNumber(parts.coreKind, parts.coreNumber);
    return fragment;
  };
  const auto layOut = [&](const Stretch& slots) {
    for (std::size_t slot = slots.begin; slot < slots.end; ++slot) {
      const std::uint32_t position = order[slot];
      const Stretch& own = stretches[stretchOf[position]];
      Hot hot = hots[position];
      hot.fragmentUnits = 0;
      std::uint32_t out = fragmentsBegin[slot];
      for (std::uint32_t f = hot.fragmentsBegin; f < hot.fragmentsEnd; ++f, ++out) {
        const Fragment fragment = fragmentOf(own, f);
        const std::uint64_t units = own.parts[f].units;
        fragments_[out] = fragment;
        filters_[out] = {units,
                         {keySlot(0, fragment.number), fragment.stem == NONE ? NO_KEY : keySlot(1, fragment.stem),
                          fragment.core == NONE ? NO_KEY : keySlot(2, fragment.core)},
                         fragment.containable};
        nestUnits_[out] = fragment.containable ? units : ~std::uint64_t{0};
        hot.fragmentUnits |= units;
      }
      hot.fragmentsBegin = fragmentsBegin[slot];
      hot.fragmentsEnd = fragmentsBegin[slot + 1];
      hot_[slot] = hot;
      entries_[slot] = byPosition[position];
    }
  };
  // The number index over the offered entries (those in buckets), read from the same
  // records beside the layout.
  const auto indexNumbers = [&] {
    const std::uint32_t offered = starts[OUTSIDE];
    std::uint32_t numbers = 0;  // above every fragment, stem and core number
    for (std::uint32_t shard = 0; shard < SHARDS; ++shard) {
      numbers = std::max(numbers, static_cast<std::uint32_t>(fragmentTexts_[shard].size() << SHARD_BITS) | shard);
    }
    const auto forEachKey = [&](auto visit) {
      for (std::uint32_t slot = 0; slot < offered; ++slot) {
        const std::uint32_t position = order[slot];
        const Stretch& own = stretches[stretchOf[position]];
        for (std::uint32_t f = hots[position].fragmentsBegin; f < hots[position].fragmentsEnd; ++f) {
          const Fragment fragment = fragmentOf(own, f);
          visit(fragment.number * 3, slot);
          if (fragment.stem != NONE) visit(fragment.stem * 3 + 1, slot);
          if (fragment.core != NONE) visit(fragment.core * 3 + 2, slot);
        }
      }
    };
    // Counted into keyStarts_[key + 2], summed, then filled through keyStarts_[key + 1], as
    // the buckets above: each key's counter ends where the next key begins.
    keyStarts_.assign(std::size_t{numbers} * 3 + 2, 0);
    forEachKey([&](std::uint32_t key, std::uint32_t) { ++keyStarts_[key + 2]; });
    for (std::size_t k = 2; k < keyStarts_.size(); ++k) keyStarts_[k] += keyStarts_[k - 1];
    keySlots_.resize(keyStarts_.back());
    forEachKey([&](std::uint32_t key, std::uint32_t slot) { keySlots_[keyStarts_[key + 1]++] = slot; });
    keyStarts_.pop_back();
  };
  std::vector<std::function<void()>> tasks;
  tasks.emplace_back(indexNumbers);
  for (const Stretch& slots : stretches) tasks.emplace_back([&layOut, &slots] { layOut(slots); });
  forEachPart(std::span(tasks), [](const std::function<void()>& task) { task(); });
  for (std::uint32_t& first : firstEntry_) first = slotOf[first];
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
         fragmentText(longer.number).find(fragmentText(shorter.number)) != std::u16string_view::npos;
}

QuizIndex::Asked QuizIndex::prepare(const Hot& asked) const {
  Asked prepared;
  prepared.sharing.assign((hot_.size() + 63) / 64, 0);
  const auto markSharing = [&](std::uint32_t key) {
    if (key + 1 >= keyStarts_.size()) return;
    for (std::uint32_t k = keyStarts_[key]; k < keyStarts_[key + 1]; ++k) {
      prepared.sharing[keySlots_[k] >> 6] |= std::uint64_t{1} << (keySlots_[k] & 63U);
    }
  };
  for (std::uint32_t i = asked.fragmentsBegin; i < asked.fragmentsEnd; ++i) {
    const Fragment& fragment = fragments_[i];
    markSharing(fragment.number * 3);
    if (fragment.stem != NONE) markSharing(fragment.stem * 3 + 1);
    if (fragment.core != NONE) markSharing(fragment.core * 3 + 2);
    // A candidate fragment inside this one is one of its shorter containable substrings:
    // each that is some fragment's text marks the entries that have it. A long fragment
    // has too many; the scan's filter covers it instead.
    const std::u16string_view text = fragmentText(fragment.number);
    if (text.size() > MAX_LISTED_CONTAINER) {
      prepared.units |= filters_[i].units;
    } else {
      for (std::size_t length = 2; length < text.size(); ++length) {
        for (std::size_t begin = 0; begin + length <= text.size(); ++begin) {
          const std::u16string_view inner = text.substr(begin, length);
          if (!quizContainable(inner)) continue;
          if (const auto number = findFragmentText(inner)) markSharing(*number * 3);
        }
      }
    }
    if (filters_[i].containable) {
      prepared.containableUnits.push_back(filters_[i].units);
      prepared.containable.push_back(i);
    }
  }
  return prepared;
}

std::optional<std::uint32_t> QuizIndex::findFragmentText(std::u16string_view text) const {
  const std::uint64_t hash = TextTable<char16_t>::hashOf(text);
  const std::uint32_t shard = shardOf(hash);
  const auto local = fragmentTexts_[shard].find(text);
  if (!local) return std::nullopt;
  return (*local << SHARD_BITS) | shard;
}

// wordsClash(asked, candidate): a shared number is a clash; otherwise only a containment
// can be one, and the exact pair test runs only for a pair whose unit bits allow it.
bool QuizIndex::clashesWithAsked(const Asked& prepared, const Hot& asked, std::uint32_t c) const {
  if (((prepared.sharing[c >> 6] >> (c & 63U)) & 1U) != 0) return true;
  const Hot& candidate = hot_[c];
  // Each side's filter over all its fragments first, without a branch per fragment: most
  // candidates pass neither, and only a pass runs the pair tests.
  bool mayNest = false;
  if (prepared.units != 0) {
    for (std::uint32_t j = candidate.fragmentsBegin; j < candidate.fragmentsEnd; ++j) {
      mayNest |= mayContain(prepared.units, nestUnits_[j]);
    }
  }
  bool mayHold = false;  // the asked word's fragments as the shorter side
  for (const std::uint64_t units : prepared.containableUnits) mayHold |= mayContain(candidate.fragmentUnits, units);
  if (!mayNest && !mayHold) return false;
  for (std::uint32_t j = candidate.fragmentsBegin; mayNest && j < candidate.fragmentsEnd; ++j) {
    if (!mayContain(prepared.units, nestUnits_[j])) continue;
    for (std::uint32_t i = asked.fragmentsBegin; i < asked.fragmentsEnd; ++i) {
      if (fragmentsClash(i, j)) return true;
    }
  }
  for (std::size_t k = 0; mayHold && k < prepared.containable.size(); ++k) {
    if (!mayContain(candidate.fragmentUnits, prepared.containableUnits[k])) continue;
    for (std::uint32_t j = candidate.fragmentsBegin; j < candidate.fragmentsEnd; ++j) {
      if (fragmentsClash(prepared.containable[k], j)) return true;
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
    return !clashesWithAsked(prepared, asked, c);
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
