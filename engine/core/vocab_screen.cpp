#include "engine/core/vocab_screen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/comeback.h"

namespace tesmel::core {

namespace {

// vocabLearnedFrom, with each studied id's place among the dictionary's ids.
struct Studied {
  VocabLearned learned;
  std::vector<std::size_t> places;  // in the order of learned.ids
};

Studied collectStudied(std::span<const ReviewState> rows, const VocabIDSet& inDictionary, std::string_view today) {
  Studied studied;
  std::vector<const ReviewState*> kept;
  std::vector<bool> seen(inDictionary.size());  // by place: the first row of an id counts
  studied.learned.ids.reserve(rows.size());
  for (const ReviewState& row : rows) {
    if (row.reps < 1) continue;
    const auto place = inDictionary.indexOf(row.wordID);
    if (!place || seen[*place]) continue;
    seen[*place] = true;
    studied.learned.ids.insert(*(inDictionary.begin() + static_cast<std::ptrdiff_t>(*place)));
    studied.places.push_back(*place);
    kept.push_back(&row);
  }
  studied.learned.probabilities = recallsNow(kept, today);
  return studied;
}

}  // namespace

VocabLearned vocabLearnedFrom(std::span<const ReviewState> rows, const VocabIDSet& inDictionary,
                              std::string_view today) {
  return collectStudied(rows, inDictionary, today).learned;
}

VocabProgress vocabProgress(const VocabDictionary& dictionary, std::span<const ReviewState> rows,
                            std::string_view today) {
  Studied studied = collectStudied(rows, dictionary.ids(), today);
  VocabProgress progress;
  progress.day = DayKey(today);
  progress.learned = vocabLearnedPart(studied.learned.probabilities);
  progress.learnedIDs = std::move(studied.learned.ids);
  // vocabUnlearnedSizes from the places already found: each studied id leaves its level.
  progress.unlearned = dictionary.levelSizes();
  for (const std::size_t place : studied.places) {
    const int level = dictionary.entryAt(place).level;
    if (level >= 1 && level <= VOCAB_LEVELS) --progress.unlearned[level - 1];
  }
  for (const std::int64_t size : dictionary.levelSizes()) progress.dictSize += size;
  return progress;
}

VocabProgress vocabProgress(std::span<const Word> entries, std::span<const ReviewState> rows, std::string_view today) {
  return vocabProgress(VocabDictionary(entries), rows, today);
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
