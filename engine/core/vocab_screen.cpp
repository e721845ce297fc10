#include "engine/core/vocab_screen.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/core/comeback.h"
#include "engine/core/parallel.h"

namespace tesmel::core {

namespace {

// Below this many rows a snapshot stays on the calling thread: starting threads would cost
// more than they save.
constexpr std::size_t PARALLEL_ROWS = 1'000;
// Past the finding of places, the recall probabilities (a power per row) are cut into this
// many pieces; with the places, that makes the pieces of the snapshot and its threads.
constexpr std::size_t RECALL_PIECES = 2;

// vocabLearnedFrom, with each studied id's place among the dictionary's ids.
struct Studied {
  VocabLearned learned;
  std::vector<std::size_t> places;  // in the order of learned.ids
};

// `dictionaryIDs` gives the ids to look rows up in, preparing them if need be. Finding
// the places and working out the probabilities do not depend on each other, so they run
// side by side, the probabilities for every row with reps >= 1; the values of rows then
// found outside the dictionary or repeated are dropped.
template <class DictionaryIDs>
Studied collectStudied(std::span<const ReviewState> rows, std::string_view today, DictionaryIDs dictionaryIDs) {
  std::vector<const ReviewState*> candidates;
  candidates.reserve(rows.size());
  for (const ReviewState& row : rows) {
    if (row.reps >= 1) candidates.push_back(&row);
  }
  Studied studied;
  std::vector<std::size_t> kept;  // numbers in candidates
  std::vector<double> probabilities(candidates.size());
  const auto findPlaces = [&] {
    const VocabIDSet& ids = dictionaryIDs();
    kept.reserve(candidates.size());
    studied.places.reserve(candidates.size());
    std::vector<bool> seen(ids.size());  // by place: the first row of an id counts
    ids.indexOfEach(
        candidates.size(), [&](std::size_t i) { return std::string_view(candidates[i]->wordID); },
        [&](std::size_t i, std::size_t place) {
          if (seen[place]) return;
          seen[place] = true;
          studied.places.push_back(place);
          kept.push_back(i);
        });
    studied.learned.ids = ids.subset(studied.places);
  };
  const auto findRecalls = [&](std::size_t piece) {
    const std::size_t begin = candidates.size() * piece / RECALL_PIECES;
    const std::size_t end = candidates.size() * (piece + 1) / RECALL_PIECES;
    const std::span<const ReviewState* const> part(candidates.data() + begin, end - begin);
    const std::vector<double> found = recallsNow(part, today);
    std::copy(found.begin(), found.end(), probabilities.begin() + static_cast<std::ptrdiff_t>(begin));
  };
  const unsigned threads = rows.size() < PARALLEL_ROWS ? 1 : static_cast<unsigned>(RECALL_PIECES + 1);
  forEachInParallel(RECALL_PIECES + 1, threads, [&](std::size_t piece) {
    if (piece == 0) {
      findPlaces();
    } else {
      findRecalls(piece - 1);
    }
  });
  studied.learned.probabilities.reserve(kept.size());
  for (const std::size_t i : kept) studied.learned.probabilities.push_back(probabilities[i]);
  return studied;
}

VocabProgress progressOf(const VocabDictionary& dictionary, Studied studied, std::string_view today) {
  VocabProgress progress;
  progress.day = DayKey(today);
  progress.learned = vocabLearnedPart(studied.learned.probabilities);
  progress.learnedIDs = std::move(studied.learned.ids);
  // vocabUnlearnedSizes from the places already found: each studied id leaves its level.
  progress.unlearned = dictionary.levelSizes();
  for (const std::size_t place : studied.places) {
    const int level = dictionary.levelAt(place);
    if (level != 0) --progress.unlearned[level - 1];
  }
  for (const std::int64_t size : dictionary.levelSizes()) progress.dictSize += size;
  return progress;
}

}  // namespace

VocabLearned vocabLearnedFrom(std::span<const ReviewState> rows, const VocabIDSet& inDictionary,
                              std::string_view today) {
  return collectStudied(rows, today, [&]() -> const VocabIDSet& { return inDictionary; }).learned;
}

VocabProgress vocabProgress(const VocabDictionary& dictionary, std::span<const ReviewState> rows,
                            std::string_view today) {
  return progressOf(dictionary, collectStudied(rows, today, [&]() -> const VocabIDSet& { return dictionary.ids(); }),
                    today);
}

VocabProgress vocabProgress(std::span<const Word> entries, std::span<const ReviewState> rows, std::string_view today) {
  // The dictionary is prepared on the thread that finds the places, beside the probabilities.
  std::optional<VocabDictionary> dictionary;
  Studied studied = collectStudied(rows, today, [&]() -> const VocabIDSet& { return dictionary.emplace(entries).ids(); });
  return progressOf(*dictionary, std::move(studied), today);
}

bool vocabCanMeasure(std::span<const bool> measurable) {
  return std::any_of(measurable.begin(), measurable.end(), [](bool flag) { return flag; });
}

VocabCardState vocabCardState(bool hasRecord, std::int64_t unlearnedTotal, std::int64_t learned,
                              std::span<const bool> measurable) {
  const bool canMeasure = vocabCanMeasure(measurable);
  if (unlearnedTotal <= 0) return {VocabCardKind::allLearned, true, false, hasRecord, false, true};
  if (hasRecord) return {VocabCardKind::measured, true, canMeasure, true, false, true};
  return {VocabCardKind::before, learned > 0, canMeasure, false, canMeasure, canMeasure || learned > 0};
}

std::optional<std::int64_t> vocabShown(double raw) {
  // Beyond 2^62 no count of words can reach; refusing it keeps the conversion defined.
  if (!(raw >= 100'000) || raw >= 0x1p62) return std::nullopt;
  const auto v = static_cast<std::int64_t>(raw);  // truncates
  const std::int64_t step = v < 10'000'000 ? 10 : 100;
  const std::int64_t unit = step * VOCAB_UNITS_PER_WORD;
  return (v + unit / 2) / unit * step;
}

VocabHeadline vocabHeadline(std::int64_t estimateRaw, std::int64_t lowRaw, std::int64_t highRaw) {
  VocabHeadline headline;
  headline.estimate = vocabShown(static_cast<double>(estimateRaw));
  const auto high = vocabShown(static_cast<double>(highRaw));
  const auto low = vocabShown(static_cast<double>(lowRaw));
  if (!high) {
    headline.range = {VocabRangeKind::none, 0, 0};
  } else if (!low) {
    headline.range = {VocabRangeKind::upTo, 0, *high};
  } else {
    headline.range = {VocabRangeKind::between, *low, *high};
  }
  return headline;
}

VocabBreakdown vocabBreakdown(std::int64_t estimateRaw, std::int64_t learned) {
  return {vocabShown(static_cast<double>(learned)), vocabShown(static_cast<double>(estimateRaw - learned))};
}

VocabAnswerKind vocabAnswerKind(const QuizQuestion& question, const QuizAnswer& answer) {
  if (answer.kind == QuizAnswerKind::dontKnow) return VocabAnswerKind::dontKnow;
  const bool atCorrect = isOptionIndex(answer.index, QUIZ_OPTION_COUNT) &&
                         static_cast<std::size_t>(answer.index) == question.correctIndex;
  return atCorrect ? VocabAnswerKind::correct : VocabAnswerKind::wrong;
}

VocabPerLevel<VocabTally> vocabTallies(std::span<const int> levels, std::span<const VocabAnswerKind> answers) {
  VocabPerLevel<VocabTally> tallies{};
  const std::size_t answered = std::min(levels.size(), answers.size());
  for (std::size_t i = 0; i < answered; ++i) {
    if (levels[i] < 1 || levels[i] > VOCAB_LEVELS) continue;
    VocabTally& tally = tallies[static_cast<std::size_t>(levels[i] - 1)];
    ++tally.asked;
    if (answers[i] == VocabAnswerKind::correct) ++tally.correct;
    if (answers[i] == VocabAnswerKind::wrong) ++tally.wrong;
  }
  return tallies;
}

std::vector<VocabRecord> vocabRecordsWith(std::span<const VocabRecord> records, const VocabRecord& record) {
  std::vector<VocabRecord> list{record};
  std::copy_if(records.begin(), records.end(), std::back_inserter(list),
               [&](const VocabRecord& stored) { return stored.day != record.day; });
  return vocabRecordsTrim(list);
}

}  // namespace tesmel::core
