// Vocabulary size: which unstudied words a measurement asks, the estimate A + B with its
// range, and the stored records of past measurements. Every client draws the same sample
// and reaches the same numbers: drawing uses only the quiz hash and generator, and the
// estimate only 64-bit integers in units of 1/10,000 word.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/id_set.h"
#include "engine/core/quiz.h"
#include "engine/core/types.h"

namespace tesmel::core {

inline constexpr int VOCAB_LEVELS = 12;  // levels 1 to 12; per-level lists hold level 1 first
inline constexpr int VOCAB_WORDS_PER_LEVEL = 3;
inline constexpr std::int64_t VOCAB_ROUND_UNIT = 100;  // stored figures are rounded to this many words
inline constexpr std::int64_t VOCAB_UNITS_PER_WORD = 10'000;
inline constexpr std::size_t VOCAB_MAX_RECORDS = 60;
// The limits keep every intermediate value of the estimate below 10^18.
inline constexpr std::int64_t VOCAB_MAX_ASKED = 100;
inline constexpr std::int64_t VOCAB_MAX_LEVEL_SIZE = 100'000;
inline constexpr std::int64_t VOCAB_MAX_DICT_SIZE = VOCAB_LEVELS * VOCAB_MAX_LEVEL_SIZE;
inline constexpr std::int64_t VOCAB_MAX_LEARNED = VOCAB_MAX_DICT_SIZE * VOCAB_UNITS_PER_WORD;
inline constexpr std::string_view VOCAB_LEVEL_SEED_PREFIX = "vocab-size:level:";

template <class T>
using VocabPerLevel = std::array<T, VOCAB_LEVELS>;  // index 0 is level 1

// Word ids by value; views into the dictionary's entries (or the caller's text).
using VocabIDSet = IdSet;

// One word to ask.
struct VocabItem {
  std::string id;
  int level = 0;

  bool operator==(const VocabItem&) const = default;
};

// One level's answers; don't-know answers are asked - correct - wrong.
struct VocabTally {
  std::int64_t asked = 0;
  std::int64_t correct = 0;
  std::int64_t wrong = 0;

  bool operator==(const VocabTally&) const = default;
};

struct VocabEstimate {
  std::int64_t estimate = 0;  // words, rounded to VOCAB_ROUND_UNIT
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::int64_t estimateRaw = 0;  // units of 1/10,000 word
  std::int64_t lowRaw = 0;
  std::int64_t highRaw = 0;
  // Levels (ascending) with unstudied words and no question that another measurement could ask.
  std::vector<int> unmeasured;

  bool operator==(const VocabEstimate&) const = default;
};

// One completed measurement: `levels` is its result, the rest the values at its start.
struct VocabRecord {
  DayKey day;
  std::int64_t seed = 0;
  VocabPerLevel<VocabTally> levels{};
  VocabPerLevel<std::int64_t> unlearned{};
  VocabPerLevel<bool> measurable{};
  std::int64_t learned = 0;
  std::int64_t estimate = 0;
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::int64_t dictSize = 0;

  bool operator==(const VocabRecord&) const = default;
};

// The seed of a level's draw: quizSeed of "vocab-size:level:N" with the measurement seed as count.
std::uint32_t vocabLevelSeed(std::uint32_t seed, int level);
// The seed of a word's question in a measurement.
std::uint32_t vocabQuestionSeed(std::string_view wordID, std::uint32_t seed);
// The question a measurement asks for a word, or null when the word cannot be asked.
std::optional<QuizQuestion> vocabQuestion(const QuizIndex& index, std::string_view wordID, std::uint32_t seed);

// What the vocabulary figures read of a dictionary's entries, made once per loaded
// dictionary and kept beside its quiz index, so that a snapshot, a sample or the
// measurable levels need not hash every id again: each id at its first entry, in file
// order, and the level sizes. Views the entries, so it is valid as long as they are.
class VocabDictionary {
 public:
  explicit VocabDictionary(std::span<const Word> entries);

  std::span<const Word> entries() const { return entries_; }
  // The distinct ids in file order; ids().indexOf(id) is the id's place.
  const VocabIDSet& ids() const { return ids_; }
  // The first entry of the id at a place.
  const Word& entryAt(std::size_t place) const { return entries_[firstEntries_[place]]; }
  // That entry's level, or 0 when it is outside 1 to 12.
  int levelAt(std::size_t place) const { return levels_[place]; }
  // The places of a level's ids (1 to 12) in file order.
  std::span<const std::uint32_t> placesOf(int level) const { return levelPlaces_[level - 1]; }
  // vocabLevelSizes of the entries.
  const VocabPerLevel<std::int64_t>& levelSizes() const { return levelSizes_; }

 private:
  std::span<const Word> entries_;
  VocabIDSet ids_;
  std::vector<std::uint32_t> firstEntries_;  // by place
  std::vector<std::uint8_t> levels_;         // by place: read in order instead of each entry
  VocabPerLevel<std::vector<std::uint32_t>> levelPlaces_;
  VocabPerLevel<std::int64_t> levelSizes_{};
};

// Entries per level 1 to 12, each id counted at its first occurrence; the sum is the
// dictionary size of the estimate.
VocabPerLevel<std::int64_t> vocabLevelSizes(std::span<const Word> entries);
// The same without the studied ids.
VocabPerLevel<std::int64_t> vocabUnlearnedSizes(std::span<const Word> entries, const VocabIDSet& studied);
// Both of the above.
struct VocabSizes {
  VocabPerLevel<std::int64_t> all{};
  VocabPerLevel<std::int64_t> unlearned{};
};
VocabSizes vocabSizes(const VocabDictionary& dictionary, const VocabIDSet& studied);
VocabSizes vocabSizes(std::span<const Word> entries, const VocabIDSet& studied);
// Per level, whether some unstudied word of it can be asked. `index` is built from the
// same entries.
VocabPerLevel<bool> vocabMeasurableLevels(const VocabDictionary& dictionary, const QuizIndex& index,
                                          const VocabIDSet& studied);
VocabPerLevel<bool> vocabMeasurableLevels(std::span<const Word> entries, const QuizIndex& index,
                                          const VocabIDSet& studied);
// Up to three askable unstudied words per level, level 1 first, in draw order within a level.
std::vector<VocabItem> vocabSample(const VocabDictionary& dictionary, const QuizIndex& index,
                                   const VocabIDSet& studied, std::uint32_t seed);
std::vector<VocabItem> vocabSample(std::span<const Word> entries, const QuizIndex& index, const VocabIDSet& studied,
                                   std::uint32_t seed);

// A in units of 1/10,000 word from the studied words' recall probabilities; values that
// are not above 0 (NaN included) add nothing.
std::int64_t vocabLearnedPart(std::span<const double> probabilities);

// The estimate and its range, or null when any input is outside its limits (12 elements
// per list, valid tallies, level sizes up to VOCAB_MAX_LEVEL_SIZE, A up to
// VOCAB_MAX_LEARNED, a dictionary up to VOCAB_MAX_DICT_SIZE). Never clamped or overflowed.
std::optional<VocabEstimate> vocabEstimate(std::span<const VocabTally> tallies, std::span<const std::int64_t> unlearned,
                                           std::span<const bool> measurable, std::int64_t learned,
                                           std::int64_t dictSize);

// The record of a measurement, or null when no estimate can be made or the record would
// not be valid (a malformed day, a seed outside 32 bits, an empty dictionary).
std::optional<VocabRecord> vocabRecord(std::string_view day, std::int64_t seed, std::span<const VocabTally> tallies,
                                       std::span<const std::int64_t> unlearned, std::span<const bool> measurable,
                                       std::int64_t learned, std::int64_t dictSize);

// Whether a record may be stored: every field in its range, low <= estimate <= high.
bool isValidVocabRecord(const VocabRecord& record);

// The stored text: a compact JSON array of the valid records in order, byte for byte the
// same on every client.
std::string vocabRecordsToJSON(std::span<const VocabRecord> records);
// The valid records of a stored text in order; anything that is not a JSON array is none.
std::vector<VocabRecord> vocabRecordsFromJSON(std::string_view text);
// Newest day first (stable among equal days), at most VOCAB_MAX_RECORDS.
std::vector<VocabRecord> vocabRecordsTrim(std::span<const VocabRecord> records);

}  // namespace tesmel::core
