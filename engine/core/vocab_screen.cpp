#include "engine/core/vocab_screen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/comeback.h"

namespace tesmel::core {

VocabLearned vocabLearnedFrom(std::span<const ReviewState> rows, const VocabIDSet& inDictionary,
                              std::string_view today) {
  VocabLearned learned;
  std::vector<const ReviewState*> kept;
  learned.ids.reserve(rows.size());
  for (const ReviewState& row : rows) {
    if (row.reps < 1) continue;
    const std::string_view* entry = inDictionary.find(row.wordID);
    if (entry == nullptr || !learned.ids.insert(*entry)) continue;
    kept.push_back(&row);
  }
  learned.probabilities = recallsNow(kept, today);
  return learned;
}

VocabProgress vocabProgress(std::span<const Word> entries, std::span<const ReviewState> rows, std::string_view today) {
  VocabIDSet dictionary;
  dictionary.reserve(entries.size());
  for (const Word& entry : entries) dictionary.insert(entry.id);
  VocabLearned studied = vocabLearnedFrom(rows, dictionary, today);

  VocabProgress progress;
  progress.day = DayKey(today);
  progress.learned = vocabLearnedPart(studied.probabilities);
  progress.learnedIDs = std::move(studied.ids);
  const VocabSizes sizes = vocabSizes(entries, progress.learnedIDs);
  progress.unlearned = sizes.unlearned;
  for (const std::int64_t size : sizes.all) progress.dictSize += size;
  return progress;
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
