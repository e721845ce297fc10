// The decisions behind the vocabulary-size screens: the snapshot of current progress
// every figure starts from, the statistics card's shape, the one display rounding, how
// answers become tallies, and how a new record joins the stored list. Reads progress
// only: no answer of a measurement ever reaches a progress row. The records are stored
// under store::VOCAB_RECORDS_KEY.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/quiz.h"
#include "engine/core/quiz_rules.h"
#include "engine/core/types.h"
#include "engine/core/vocab_size.h"

namespace tesmel::core {

// The studied words: ids (iterated in the order collected) and, in that order, their
// recall probabilities today.
struct VocabLearned {
  VocabIDSet ids;
  std::vector<double> probabilities;
};

// Current progress without the quiz index. `learnedIDs` views the dictionary's entries,
// so a snapshot is valid only as long as the entries it was made from.
struct VocabProgress {
  DayKey day;
  VocabIDSet learnedIDs;
  VocabPerLevel<std::int64_t> unlearned{};
  std::int64_t learned = 0;  // A, units of 1/10,000 word
  std::int64_t dictSize = 0;
};

// Everything a measurement needs but its tallies.
struct VocabNow {
  VocabProgress progress;
  VocabPerLevel<bool> measurable{};
};

enum class VocabCardKind { before, measured, allLearned };

struct VocabCardState {
  VocabCardKind kind = VocabCardKind::before;
  bool showsLearned = false;
  bool canMeasure = false;
  bool opensDetail = false;
  bool showsDescription = false;
  bool showsCard = false;

  bool operator==(const VocabCardState&) const = default;
};

enum class VocabRangeKind { none, upTo, between };

struct VocabRangeLabel {
  VocabRangeKind kind = VocabRangeKind::none;
  std::int64_t low = 0;   // words; "between" only
  std::int64_t high = 0;  // words; "upTo" and "between"

  bool operator==(const VocabRangeLabel&) const = default;
};

struct VocabHeadline {
  std::optional<std::int64_t> estimate;  // null shows as "10語未満"
  VocabRangeLabel range;

  bool operator==(const VocabHeadline&) const = default;
};

struct VocabBreakdown {
  std::optional<std::int64_t> learned;    // A in words
  std::optional<std::int64_t> unlearned;  // B in words

  bool operator==(const VocabBreakdown&) const = default;
};

enum class VocabAnswerKind { correct, wrong, dontKnow };

// Rows with reps >= 1 for words of the dictionary, each id at its first row, with the
// probability of recall on `today` (0 when the memory cannot be restored).
VocabLearned vocabLearnedFrom(std::span<const ReviewState> rows, const VocabIDSet& inDictionary,
                              std::string_view today);
// The snapshot for `today`; reads every row once, and the dictionary through its prepared
// form (which the shell keeps for the run).
VocabProgress vocabProgress(const VocabDictionary& dictionary, std::span<const ReviewState> rows,
                            std::string_view today);
// The same, preparing the dictionary on the way (reads every entry once more).
VocabProgress vocabProgress(std::span<const Word> entries, std::span<const ReviewState> rows, std::string_view today);

// Whether a measurement would ask at least one question.
bool vocabCanMeasure(std::span<const bool> measurable);
// The statistics card's shape; `learned` is A.
VocabCardState vocabCardState(bool hasRecord, std::int64_t unlearnedTotal, std::int64_t learned,
                              std::span<const bool> measurable);

// A raw value (units of 1/10,000 word) as shown: rounded to 10 words below 1,000 words and
// to 100 from there, an exact half up; null below 10 words (and for NaN).
std::optional<std::int64_t> vocabShown(double raw);
// The shown estimate and range line from the raw values of an estimate.
VocabHeadline vocabHeadline(std::int64_t estimateRaw, std::int64_t lowRaw, std::int64_t highRaw);
// The shown A and B, each rounded on its own.
VocabBreakdown vocabBreakdown(std::int64_t estimateRaw, std::int64_t learned);

VocabAnswerKind vocabAnswerKind(const QuizQuestion& question, const QuizAnswer& answer);
// Tallies of the answered items (the first min(levels, answers) items); items whose level
// is outside 1 to 12 count nowhere.
VocabPerLevel<VocabTally> vocabTallies(std::span<const int> levels, std::span<const VocabAnswerKind> answers);

// The stored list with `record` in place of its day's records, trimmed.
std::vector<VocabRecord> vocabRecordsWith(std::span<const VocabRecord> records, const VocabRecord& record);

}  // namespace tesmel::core
