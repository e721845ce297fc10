// A review session's engine side: the form each word is shown in, the question it was
// asked and the judgement of its answer, grading with the snapshot an undo puts back, and
// the next batch of due words. Grades land in the progress table.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/knowledge.h"
#include "engine/app/progress_table.h"
#include "engine/app/settings_service.h"
#include "engine/core/advanced_rules.h"
#include "engine/core/quiz_rules.h"
#include "engine/core/result.h"
#include "engine/core/scheduler.h"
#include "engine/core/words.h"

namespace tesmel::app {

class ReviewService {
 public:
  // Every part must outlive the service; the service writes only to `table`.
  ReviewService(const core::WordStore& words, ProgressTable& table, const Knowledge& knowledge,
                const SettingsService& settings)
      : words_(words), scheduler_(words), table_(table), knowledge_(knowledge), settings_(settings) {}

  // What a review shows for a word: the entry, the interval each grade would give today,
  // and the card (null: self-grading). The card is remembered as the question asked, so
  // that an answer is judged against what the learner saw.
  struct View {
    const core::Word* word;
    std::array<std::int64_t, 4> intervals;
    std::optional<core::ReviewCard> card;
  };
  // Fails (notFound) for a word the dictionary lacks.
  Result<View> view(std::string_view wordID, bool backSeen);
  // The judgement of an answer to the question last shown for the word; fails (notFound)
  // when the word was shown without one.
  using Outcome = std::variant<core::QuizOutcome, core::AdvancedOutcome>;
  Result<Outcome> answer(std::string_view wordID, const core::QuizAnswer& answer, double seconds) const;

  // Grades the word's live record (applyRating with today and the current second), keeps
  // and writes it, and gives the record as it was before the grade: the snapshot an undo
  // puts back. Fails (notFound) for a word the dictionary lacks.
  Result<core::ReviewState> grade(std::string_view wordID, core::Rating rating);
  // Puts a snapshot back, stamped with the current second: under last-writer-wins sync the
  // snapshot's own stamp would lose against the grade already sent.
  void restore(core::ReviewState snapshot);
  // The intervals each grade would give the word today; what grade() then gives.
  std::array<std::int64_t, 4> previewIntervals(std::string_view wordID) const;
  // The form a review shows the word in now (null: self-grading), from the four-choice
  // setting, the question material built so far and the word's record.
  std::optional<core::ReviewCard> reviewCard(std::string_view wordID, bool backSeen) const;
  // Up to `limit` due words of the current states in rescue order, none of `served`.
  std::vector<const core::Word*> nextBatch(std::span<const std::string_view> served, std::int64_t limit) const;

 private:
  const core::WordStore& words_;
  core::ReviewScheduler scheduler_;
  ProgressTable& table_;
  const Knowledge& knowledge_;
  const SettingsService& settings_;
  // The card each word was last shown with.
  std::map<std::string, core::ReviewCard, std::less<>> asked_;
};

}  // namespace tesmel::app
