// The vocabulary-size screens' service: the stored measurements, the snapshot of current
// progress they are shown against (kept until the table, the day or the quiz index
// changes), and the one measurement under way. The snapshot and the sample are computed
// on the store's worker; a measurement only reads progress and never writes a review state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/knowledge.h"
#include "engine/app/progress_table.h"
#include "engine/core/result.h"
#include "engine/core/vocab_screen.h"
#include "engine/core/words.h"

namespace tesmel::app {

// The current progress with its figures, as the card and the detail show them.
struct VocabOverview {
  std::shared_ptr<const core::VocabNow> now;
  bool measurableKnown = false;  // false while the quiz index is being built
  std::vector<core::VocabRecord> records;  // newest first
  std::optional<core::VocabEstimate> current;  // the newest record re-estimated today
};

// A measurement's questions, fixed when its introduction is shown.
struct VocabPlan {
  std::uint32_t seed = 0;
  std::shared_ptr<const core::VocabNow> now;
  std::vector<core::VocabItem> items;
  std::vector<core::QuizQuestion> questions;  // one per item
};

// What a finished measurement gives: nothing when no estimate could be made.
struct VocabOutcome {
  core::VocabEstimate estimate;
  core::VocabPerLevel<core::VocabTally> tallies{};
  std::shared_ptr<const core::VocabNow> now;
};

struct VocabFinished {
  std::optional<VocabOutcome> outcome;
  bool saved = false;
};

class VocabService {
 public:
  // `words` and `knowledge` must outlive this.
  VocabService(const core::WordStore& words, ProgressTable& table, const StoreAccess& store, Knowledge& knowledge);

  const core::WordStore& words() const { return words_; }

  // Reads the stored records on the worker (at start, and again after the table was replaced).
  void loadRecords();
  // The overview for today; computes the snapshot only when its inputs changed.
  void overview(std::function<void(VocabOverview)> done);
  // Builds the quiz index if need be, then a plan with a fresh seed from the system's
  // secure random source; it replaces any plan under way.
  void plan(std::function<void(const VocabPlan&)> done);
  // Counts `answers` (an option 0 to 3, or null for don't know; one per item) of the plan
  // with `seed`, estimates and, when a record can be made, writes the records with it. The
  // records in memory change only after the write succeeded. Fails when no such plan is
  // under way or the answers do not match it.
  void finish(std::uint32_t seed, const std::vector<std::optional<int>>& answers,
              std::function<void(Result<VocabFinished>)> done);

 private:
  struct Cache {
    std::uint64_t generation = 0;
    core::DayKey day;
    const core::QuizIndex* index = nullptr;
    std::shared_ptr<const core::VocabNow> now;
  };
  // Runs `then` once the snapshot for today is in the cache.
  void withSnapshot(std::function<void()> then);
  void recordsThen(std::function<void()> then);

  const core::WordStore& words_;
  ProgressTable& table_;
  StoreAccess store_;
  Knowledge& knowledge_;
  std::shared_ptr<const core::VocabDictionary> dictionary_;
  std::uint64_t generation_ = 1;  // bumped at each change of the table
  std::optional<Cache> cache_;
  std::vector<std::function<void()>> snapshotWaiting_;  // non-empty while a snapshot is computed
  std::vector<core::VocabRecord> records_;
  bool recordsLoaded_ = false;
  std::vector<std::function<void()>> recordsWaiting_;
  std::optional<VocabPlan> plan_;
};

}  // namespace tesmel::app
