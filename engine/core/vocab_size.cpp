/*
 * Indexes a dictionary once, then uses that index to count words per level, check which levels can
 * be measured, and draw a seeded sample. It turns per-level answer tallies into an integer
 * estimate with a range, and reads and writes stored measurement records as JSON. A
 * VocabDictionary built from the entries is the shared state. The span overloads build a fresh one
 * on each call, and sizes, measurable levels and the sample all read its by-place vectors. Records
 * are checked by isValidVocabRecord when they are made, written and read, so no invalid record
 * enters or leaves storage.
 */
#include "engine/core/vocab_size.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include <simdjson.h>

#include "engine/core/json_writer.h"
#include "engine/core/parallel.h"
#include "engine/core/utf16.h"
#include "engine/wire/whole_number.h"

namespace tesmel::core {
namespace {

constexpr std::int64_t U = VOCAB_UNITS_PER_WORD;
// Seeds are held as 64-bit values but must fit the 32-bit seed that vocabLevelSeed and
// vocabQuestionSeed take.
constexpr std::int64_t MAX_SEED = UINT32_MAX;
constexpr std::int64_t MAX_SHOWN = INT32_MAX;  // largest stored estimate, low or high
// A sample's levels run on this many threads at most: past four, starting a thread costs
// about what its share of questions saves. A dictionary below SAMPLE_PARALLEL_IDS ids
// (its questions scan short lists) is sampled on the calling thread alone.
constexpr unsigned SAMPLE_THREADS = 4;
constexpr std::size_t SAMPLE_PARALLEL_IDS = 1'000;

// Calls visit(place, level) for every unstudied id of levels 1 to 12, in file order: the
// pools of a measurement.
template <class Visit>
void forEachPoolEntry(const VocabDictionary& dictionary, const VocabIDSet& studied, Visit visit) {
  const VocabIDSet& ids = dictionary.ids();
  for (std::size_t place = 0; place < ids.size(); ++place) {
    const int level = dictionary.levelAt(place);
    // Level 0 marks an entry outside levels 1 to 12. The studied lookup is skipped when the set is
    // empty, since nothing can be found in it.
    if (level == 0 || (!studied.empty() && studied.indexOfFrom(ids, place))) continue;
    visit(place, level);
  }
}

bool isValidTally(const VocabTally& t) {
  // Written as wrong <= asked - correct so the don't-know count is never negative: asked 3,
  // correct 2, wrong 1 passes, while wrong 2 fails.
  return t.asked >= 0 && t.asked <= VOCAB_MAX_ASKED && t.correct >= 0 && t.correct <= t.asked && t.wrong >= 0 &&
         t.wrong <= t.asked - t.correct;
}

// The largest r with r * r <= x.
std::int64_t integerSquareRoot(std::int64_t x) {
  // Newton's iteration from above. For x = 10, r goes 10, 5, 3 and stops when y = (3 + 3) / 2 = 3
  // no longer falls, giving 3, since 3 * 3 <= 10 < 16.
  if (x < 2) return x;
  std::int64_t r = x;
  std::int64_t y = (r + 1) / 2;
  while (y < r) {
    r = y;
    y = (r + x / r) / 2;
  }
  return r;
}

// Raw units to words, rounded to VOCAB_ROUND_UNIT with an exact half up (raw is never negative).
std::int64_t roundedWords(std::int64_t raw) {
  constexpr std::int64_t unit = VOCAB_ROUND_UNIT * U;
  // The unit is 1,000,000 raw. 12,345,678 raw (about 1,234.57 words) gives (12,345,678 + 500,000)
  // / 1,000,000 = 12, so 1,200. An exact 1,250 words gives 13, so 1,300.
  return (raw + unit / 2) / unit * VOCAB_ROUND_UNIT;
}

bool isValidDay(std::string_view day) {
  // Only the YYYY-MM-DD shape and the bounds 1 to 12 and 1 to 31 are checked; the day bound is the
  // same for every month.
  if (day.size() != 10) return false;
  for (std::size_t i = 0; i < day.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? day[i] != '-' : (day[i] < '0' || day[i] > '9')) return false;
  }
  const int month = (day[5] - '0') * 10 + (day[6] - '0');
  const int dayOfMonth = (day[8] - '0') * 10 + (day[9] - '0');
  return month >= 1 && month <= 12 && dayOfMonth >= 1 && dayOfMonth <= 31;
}

// Reading stored records. Numbers need only an integral value: 3.0 reads as 3, -0 as 0.
std::optional<std::int64_t> integerIn(simdjson::dom::element value, std::int64_t min, std::int64_t max) {
  const auto whole = wire::wholeNumber(value);
  if (!whole || *whole < min || *whole > max) return std::nullopt;
  return whole;
}

// Reads a member into `out`; false when it is missing or out of range.
bool readInteger(simdjson::dom::object object, std::string_view key, std::int64_t min, std::int64_t max,
                 std::int64_t& out) {
  simdjson::dom::element value;
  // get returns an error code, which is true when the key is missing.
  if (object[key].get(value)) return false;
  const auto whole = integerIn(value, min, max);
  if (!whole) return false;
  out = *whole;
  return true;
}

// Reads a member that must be an array of exactly VOCAB_LEVELS elements.
template <class T, class ReadOne>
bool readLevels(simdjson::dom::object object, std::string_view key, VocabPerLevel<T>& out, ReadOne readOne) {
  simdjson::dom::array array;
  // The size is checked before the loop, so out[i++] never passes index 11.
  if (object[key].get_array().get(array) || array.size() != VOCAB_LEVELS) return false;
  std::size_t i = 0;
  for (const simdjson::dom::element element : array) {
    // Stops at the first bad element; the partly filled `out` is discarded by readRecord.
    if (!readOne(element, out[i++])) return false;
  }
  return true;
}

bool readTally(simdjson::dom::element element, VocabTally& tally) {
  simdjson::dom::object object;
  if (element.get_object().get(object)) return false;
  // Each count is first bounded to 0 to VOCAB_MAX_ASKED, then isValidTally checks that correct +
  // wrong <= asked.
  return readInteger(object, "asked", 0, VOCAB_MAX_ASKED, tally.asked) &&
         readInteger(object, "correct", 0, VOCAB_MAX_ASKED, tally.correct) &&
         readInteger(object, "wrong", 0, VOCAB_MAX_ASKED, tally.wrong) && isValidTally(tally);
}

std::optional<VocabRecord> readRecord(simdjson::dom::element element) {
  simdjson::dom::object object;
  if (element.get_object().get(object)) return std::nullopt;
  VocabRecord record;
  std::string_view day;
  // The day must be a JSON string; its format is checked later by isValidVocabRecord.
  if (object["day"].get_string().get(day)) return std::nullopt;
  record.day = std::string(day);
  // The && chain stops at the first missing or out-of-range member, and any such failure drops the
  // whole record. dictSize must be at least 1.
  const bool complete =
      readInteger(object, "seed", 0, MAX_SEED, record.seed) &&
      readLevels(object, "levels", record.levels, readTally) &&
      readLevels(object, "unlearned", record.unlearned,
                 [](simdjson::dom::element e, std::int64_t& n) {
                   const auto whole = integerIn(e, 0, VOCAB_MAX_LEVEL_SIZE);
                   if (whole) n = *whole;
                   return whole.has_value();
                 }) &&
      readLevels(object, "measurable", record.measurable,
                 [](simdjson::dom::element e, bool& flag) { return !e.get_bool().get(flag); }) &&
      readInteger(object, "learned", 0, VOCAB_MAX_LEARNED, record.learned) &&
      readInteger(object, "estimate", 0, MAX_SHOWN, record.estimate) &&
      readInteger(object, "low", 0, MAX_SHOWN, record.low) && readInteger(object, "high", 0, MAX_SHOWN, record.high) &&
      readInteger(object, "dictSize", 1, VOCAB_MAX_DICT_SIZE, record.dictSize);
  // Adds what the member reads cannot check alone: the day's format and low <= estimate <= high.
  if (!complete || !isValidVocabRecord(record)) return std::nullopt;
  return record;
}

void writeRecord(JsonWriter& out, const VocabRecord& record) {
  // The member order is fixed and the writer is compact, so equal record lists give identical
  // text. The member names must match those readRecord looks up.
  out.beginObject().key("day").value(record.day).key("seed").value(record.seed).key("levels").beginArray();
  for (const VocabTally& tally : record.levels) {
    out.beginObject().key("asked").value(tally.asked).key("correct").value(tally.correct);
    out.key("wrong").value(tally.wrong).endObject();
  }
  out.endArray().key("unlearned").beginArray();
  for (const std::int64_t count : record.unlearned) out.value(count);
  out.endArray().key("measurable").beginArray();
  for (const bool flag : record.measurable) out.value(flag);
  out.endArray().key("learned").value(record.learned).key("estimate").value(record.estimate);
  out.key("low").value(record.low).key("high").value(record.high).key("dictSize").value(record.dictSize);
  out.endObject();
}

}  // namespace

std::uint32_t vocabLevelSeed(std::uint32_t seed, int level) {
  // Level 3 hashes the text "vocab-size:level:3", so each level gets its own generator from the
  // one measurement seed.
  return quizSeed(std::string(VOCAB_LEVEL_SEED_PREFIX) + std::to_string(level), seed);
}

std::uint32_t vocabQuestionSeed(std::string_view wordID, std::uint32_t seed) { return quizSeed(wordID, seed); }

std::optional<QuizQuestion> vocabQuestion(const QuizIndex& index, std::string_view wordID, std::uint32_t seed) {
  // The question seed depends only on the word and the measurement seed, so a word gets the same
  // question whichever level or draw order reaches it.
  return index.question(wordID, vocabQuestionSeed(wordID, seed));
}

VocabDictionary::VocabDictionary(std::span<const Word> entries) : entries_(entries) {
  firstEntries_.reserve(entries.size());
  levels_.reserve(entries.size());
  // A repeated id keeps its first entry.
  ids_.insertEach(
      entries.size(), [&](std::size_t i) { return entries[i].id; },
      [&](std::size_t i) {
        // This callback runs once per id that is new to ids_, so each push_back adds exactly one
        // place. That keeps firstEntries_, levels_ and the places in levelPlaces_ aligned with
        // ids_.
        firstEntries_.push_back(static_cast<std::uint32_t>(i));
        const int level = entries[i].level;
        const bool counted = level >= 1 && level <= VOCAB_LEVELS;
        // Levels outside 1 to 12 are stored as 0, which fits the byte and keeps them out of
        // levelSizes_ and levelPlaces_.
        levels_.push_back(static_cast<std::uint8_t>(counted ? level : 0));
        if (!counted) return;
        ++levelSizes_[level - 1];
        levelPlaces_[level - 1].push_back(static_cast<std::uint32_t>(levels_.size() - 1));
      });
}

VocabPerLevel<std::int64_t> vocabLevelSizes(std::span<const Word> entries) {
  return VocabDictionary(entries).levelSizes();
}

VocabPerLevel<std::int64_t> vocabUnlearnedSizes(std::span<const Word> entries, const VocabIDSet& studied) {
  return vocabSizes(entries, studied).unlearned;
}

VocabSizes vocabSizes(const VocabDictionary& dictionary, const VocabIDSet& studied) {
  // Both lists start at the full sizes; only `unlearned` is lowered below.
  VocabSizes sizes{dictionary.levelSizes(), dictionary.levelSizes()};
  // Each studied id of the dictionary leaves its level once (a set holds it once).
  for (std::size_t i = 0; i < studied.size(); ++i) {
    // Looks up the i-th studied id in the dictionary. Studied ids missing from the dictionary, or
    // at level 0, change nothing.
    const auto place = dictionary.ids().indexOfFrom(studied, i);
    if (!place) continue;
    const int level = dictionary.levelAt(*place);
    if (level != 0) --sizes.unlearned[level - 1];
  }
  return sizes;
}

VocabSizes vocabSizes(std::span<const Word> entries, const VocabIDSet& studied) {
  return vocabSizes(VocabDictionary(entries), studied);
}

VocabPerLevel<bool> vocabMeasurableLevels(const VocabDictionary& dictionary, const QuizIndex& index,
                                          const VocabIDSet& studied) {
  VocabPerLevel<bool> measurable{};
  forEachPoolEntry(dictionary, studied, [&](std::size_t place, int level) {
    bool& known = measurable[level - 1];
    // Once a level is true, its later pool words are not queried; the question seed 0 is used only
    // to test whether a question exists.
    if (!known) known = index.question(dictionary.entryAt(place).id, 0).has_value();
  });
  return measurable;
}

VocabPerLevel<bool> vocabMeasurableLevels(std::span<const Word> entries, const QuizIndex& index,
                                          const VocabIDSet& studied) {
  return vocabMeasurableLevels(VocabDictionary(entries), index, studied);
}

std::vector<VocabItem> vocabSample(const VocabDictionary& dictionary, const QuizIndex& index,
                                   const VocabIDSet& studied, std::uint32_t seed) {
  // Levels draw apart (each has its own generator and pool), and whether a drawn word can
  // be asked is most of the cost: the levels run side by side and join in level order.
  VocabPerLevel<std::vector<VocabItem>> drawn;
  // Dictionaries under 1,000 ids run all twelve levels on the calling thread.
  const unsigned threads = dictionary.ids().size() < SAMPLE_PARALLEL_IDS ? 1 : SAMPLE_THREADS;
  forEachInParallel(VOCAB_LEVELS, threads, [&](std::size_t i) {
    const int level = static_cast<int>(i) + 1;
    std::vector<std::uint32_t> pool;
    const std::span<const std::uint32_t> places = dictionary.placesOf(level);
    if (studied.empty()) {
      pool.assign(places.begin(), places.end());
    } else {
      for (const std::uint32_t place : places) {
        // The pool is the level's places in file order minus the studied ids; the draw below
        // depends on this order.
        if (!studied.indexOfFrom(dictionary.ids(), place)) pool.push_back(place);
      }
    }
    QuizRng rng(vocabLevelSeed(seed, level));
    int taken = 0;
    // A partial Fisher–Yates shuffle. Step k swaps a uniformly chosen place from k..end into k, so
    // with 10 places step 0 picks from rng.below(10). Words that cannot be asked are passed over
    // without counting. The loop ends after three askable words or when the pool runs out.
    for (std::size_t k = 0; k < pool.size() && taken < VOCAB_WORDS_PER_LEVEL; ++k) {
      const std::size_t j = k + rng.below(static_cast<std::uint32_t>(pool.size() - k));
      std::swap(pool[j], pool[k]);
      const Word& entry = dictionary.entryAt(pool[k]);
      if (!vocabQuestion(index, entry.id, seed)) continue;
      // Each level writes only its own drawn[i], so the threads share no written state.
      drawn[i].push_back({std::string(entry.id), level});
      ++taken;
    }
  });
  std::vector<VocabItem> items;
  // Joining in level order makes the result independent of the threads' timing.
  for (std::vector<VocabItem>& level : drawn) std::move(level.begin(), level.end(), std::back_inserter(items));
  return items;
}

std::vector<VocabItem> vocabSample(std::span<const Word> entries, const QuizIndex& index, const VocabIDSet& studied,
                                   std::uint32_t seed) {
  return vocabSample(VocabDictionary(entries), index, studied, seed);
}

std::int64_t vocabLearnedPart(std::span<const double> probabilities) {
  constexpr double SCALE = 100'000'000;
  std::int64_t sum = 0;
  for (const double p : probabilities) {
    if (!(p > 0)) continue;
    std::int64_t k = 100'000'000;
    if (p < 1) {
      // Nearest integer with halves up; the subtraction is exact at this magnitude.
      const double scaled = p * SCALE;
      const double down = std::floor(scaled);
      k = static_cast<std::int64_t>(down) + (scaled - down >= 0.5 ? 1 : 0);
    }
    sum += k / U;
  }
  return sum;
}

std::optional<VocabEstimate> vocabEstimate(std::span<const VocabTally> tallies, std::span<const std::int64_t> unlearned,
                                           std::span<const bool> measurable, std::int64_t learned,
                                           std::int64_t dictSize) {
  constexpr auto LEVELS = static_cast<std::size_t>(VOCAB_LEVELS);
  // Every list must have exactly twelve elements.
  if (tallies.size() != LEVELS || unlearned.size() != LEVELS || measurable.size() != LEVELS) return std::nullopt;
  if (!std::all_of(tallies.begin(), tallies.end(), isValidTally)) return std::nullopt;
  if (!std::all_of(unlearned.begin(), unlearned.end(),
                   [](std::int64_t n) { return n >= 0 && n <= VOCAB_MAX_LEVEL_SIZE; })) {
    return std::nullopt;
  }
  if (learned < 0 || learned > VOCAB_MAX_LEARNED || dictSize < 0 || dictSize > VOCAB_MAX_DICT_SIZE) return std::nullopt;

  VocabEstimate result;
  std::int64_t pool = 0;
  std::int64_t untested = 0;
  std::int64_t part = 0;
  std::int64_t variance = 0;
  for (std::size_t i = 0; i < LEVELS; ++i) {
    const std::int64_t n = tallies[i].asked;
    const std::int64_t c = tallies[i].correct;
    const std::int64_t w = tallies[i].wrong;
    const std::int64_t N = unlearned[i];
    pool += N;
    if (n == 0) {
      // An unasked level with unstudied words adds nothing to the estimate but widens `high` by
      // its whole size. It is listed as unmeasured only if a question could be asked there.
      if (N > 0) {
        untested += N;
        if (measurable[i]) result.unmeasured.push_back(static_cast<int>(i) + 1);
      }
      continue;
    }
    // C++ division truncates toward zero, as the shared rule asks.
    part += U * N * (3 * c - w) / (3 * n);
    const std::int64_t a = 4 * c + 1;
    const std::int64_t b = 4 * w + 1;
    const std::int64_t m = 4 * n + 3;
    // Counts are smoothed as 4c + 1, 4w + 1 and 4n + 3. The factor 100 makes 1,960 *
    // sqrt(variance) equal 1.96 * 10,000 * sqrt(the unscaled sum). Each level's term is truncated
    // before it is summed.
    variance += 100 * ((9 * a + b) * m - (3 * a - b) * (3 * a - b)) * N * N / (9 * m * m * n);
  }
  // The sum is clamped, not each level's part: between zero and every unstudied word.
  part = std::clamp<std::int64_t>(part, 0, U * pool);
  const std::int64_t cap = U * dictSize;
  const std::int64_t estimate = std::min(learned + part, cap);
  const std::int64_t half = 1'960 * integerSquareRoot(variance);
  // Low never drops below A unless the cap has pulled the estimate under A.
  const std::int64_t low = std::max(estimate - half, std::min(learned, estimate));
  // High is bounded by A plus every unstudied word, and by the dictionary size.
  const std::int64_t high = std::min({estimate + half + U * untested, learned + U * pool, cap});
  result.estimateRaw = estimate;
  result.lowRaw = low;
  result.highRaw = high;
  result.estimate = roundedWords(estimate);
  result.low = roundedWords(low);
  result.high = roundedWords(high);
  return result;
}

std::optional<VocabRecord> vocabRecord(std::string_view day, std::int64_t seed, std::span<const VocabTally> tallies,
                                       std::span<const std::int64_t> unlearned, std::span<const bool> measurable,
                                       std::int64_t learned, std::int64_t dictSize) {
  // Only the rounded word figures of the estimate are kept in the record, not the raw ones.
  const auto estimate = vocabEstimate(tallies, unlearned, measurable, learned, dictSize);
  if (!estimate) return std::nullopt;
  VocabRecord record;
  record.day = std::string(day);
  record.seed = seed;
  std::copy(tallies.begin(), tallies.end(), record.levels.begin());
  std::copy(unlearned.begin(), unlearned.end(), record.unlearned.begin());
  std::copy(measurable.begin(), measurable.end(), record.measurable.begin());
  record.learned = learned;
  record.estimate = estimate->estimate;
  record.low = estimate->low;
  record.high = estimate->high;
  record.dictSize = dictSize;
  // This rejects what vocabEstimate lets through: a malformed day, a seed outside 32 bits, and
  // dictSize 0.
  if (!isValidVocabRecord(record)) return std::nullopt;
  return record;
}

bool isValidVocabRecord(const VocabRecord& r) {
  const auto inRange = [](std::int64_t v, std::int64_t min, std::int64_t max) { return v >= min && v <= max; };
  return isValidDay(r.day) && inRange(r.seed, 0, MAX_SEED) && std::all_of(r.levels.begin(), r.levels.end(), isValidTally) &&
         std::all_of(r.unlearned.begin(), r.unlearned.end(),
                     [&](std::int64_t n) { return inRange(n, 0, VOCAB_MAX_LEVEL_SIZE); }) &&
         inRange(r.learned, 0, VOCAB_MAX_LEARNED) && inRange(r.low, 0, MAX_SHOWN) && inRange(r.estimate, r.low, MAX_SHOWN) &&
         inRange(r.high, r.estimate, MAX_SHOWN) && inRange(r.dictSize, 1, VOCAB_MAX_DICT_SIZE);
}

std::string vocabRecordsToJSON(std::span<const VocabRecord> records) {
  JsonWriter out;
  out.beginArray();
  for (const VocabRecord& record : records) {
    // Invalid records are skipped without notice, so the text may hold fewer records than were
    // given.
    if (isValidVocabRecord(record)) writeRecord(out, record);
  }
  out.endArray();
  return out.take();
}

std::vector<VocabRecord> vocabRecordsFromJSON(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::array array;
  // Text that does not parse, or whose top value is not an array, gives an empty list.
  if (parser.parse(simdjson::padded_string(text)).get_array().get(array)) return {};
  std::vector<VocabRecord> records;
  for (const simdjson::dom::element element : array) {
    // Each element is judged alone; a bad one drops only itself.
    if (auto record = readRecord(element)) records.push_back(std::move(*record));
  }
  return records;
}

std::vector<VocabRecord> vocabRecordsTrim(std::span<const VocabRecord> records) {
  std::vector<VocabRecord> sorted(records.begin(), records.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const VocabRecord& a, const VocabRecord& b) { return lessUtf16(b.day, a.day); });
  if (sorted.size() > VOCAB_MAX_RECORDS) sorted.resize(VOCAB_MAX_RECORDS);
  return sorted;
}

}  // namespace tesmel::core
