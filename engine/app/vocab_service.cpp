/*
 * Keeps the stored vocabulary measurements, a cached snapshot of today's progress, and at most one
 * measurement plan under way. The heavier work (reading records, computing the snapshot, sampling
 * a plan) goes through store_.post: the first lambda computes into a shared_ptr holder, and the
 * second applies the result to the members. A table change bumps generation_ so that the snapshot
 * is recomputed, and a table replacement also reloads the records. overview and finish wait for
 * the records through recordsThen, overview and plan wait for the snapshot through withSnapshot,
 * and finish consumes the plan that plan() stored.
 */
#include "engine/app/vocab_service.h"

#include <random>
#include <utility>
#include <variant>

#include "engine/app/waiting.h"
#include "engine/store/settings.h"

namespace tesmel::app {

// The dictionary is built once from all words and shared with worker tasks by shared_ptr, so a
// task can still use it while it runs.
VocabService::VocabService(const core::WordStore& words, ProgressTable& table, const StoreAccess& store,
                           Knowledge& knowledge)
    : words_(words),
      table_(table),
      store_(store),
      knowledge_(knowledge),
      dictionary_(std::make_shared<const core::VocabDictionary>(words.all())) {
  // A "saved" notice leaves the snapshot valid. Any other change bumps generation_, so the next
  // withSnapshot finds the cache stale.
  table_.subscribe([this](ProgressTable::Change change) {
    if (change == ProgressTable::Change::saved) return;
    ++generation_;
    // A reset removed the records; a re-read after sync leaves them as they were.
    if (change == ProgressTable::Change::table) loadRecords();
  });
}

void VocabService::loadRecords() {
  // Clearing the flag first makes recordsThen callers queue until this read has been applied.
  recordsLoaded_ = false;
  auto read = std::make_shared<std::vector<core::VocabRecord>>();
  store_.post(
      [progress = store_.progress, read] {
        // A missing key reads as "[]", which parses to an empty list.
        auto value = progress->meta(store::VOCAB_RECORDS_KEY.name, std::string("[]"));
        // Unreadable or not text: no records.
        if (value && std::holds_alternative<std::string>(*value)) {
          *read = core::vocabRecordsTrim(core::vocabRecordsFromJSON(std::get<std::string>(*value)));
        }
      },
      [this, read] {
        // The records are replaced before the waiting callbacks run, so every callback sees the
        // new list.
        records_ = std::move(*read);
        recordsLoaded_ = true;
        runWaiting(recordsWaiting_);
      });
}

void VocabService::recordsThen(std::function<void()> then) {
  // Once loaded, `then` runs at once; before that it is queued and run by loadRecords.
  if (recordsLoaded_) return then();
  recordsWaiting_.push_back(std::move(then));
}

void VocabService::withSnapshot(std::function<void()> then) {
  TESMEL_ASSERT_MAIN_LOOP();
  const core::DayKey day = table_.todayKey();
  const core::QuizIndex* index = knowledge_.quizIndex();
  // The progress part of the cache is valid only for the same table generation and the same day;
  // the quiz index is compared separately.
  const bool sameProgress = cache_ && cache_->generation == generation_ && cache_->day == day;
  if (sameProgress && cache_->index == index) return then();
  snapshotWaiting_.push_back(std::move(then));
  // snapshotWaiting_ also serves as the in-flight flag: the first caller starts the computation
  // and later callers only queue.
  if (snapshotWaiting_.size() > 1) return;  // a computation is under way
  // When only the index is new, the progress is kept and only the flags are computed.
  std::shared_ptr<const core::VocabNow> kept = sameProgress ? cache_->now : nullptr;
  // The table's states are copied only when progress must be recomputed, so the task reads a copy
  // rather than the live table.
  auto states = kept ? nullptr
                     : std::make_shared<std::vector<core::ReviewState>>(table_.states().begin(), table_.states().end());
  auto made = std::make_shared<std::shared_ptr<const core::VocabNow>>();
  store_.post(
      [dictionary = dictionary_, states, kept, day, index, made] {
        core::VocabNow now;
        now.progress = kept ? kept->progress : core::vocabProgress(*dictionary, *states, day);
        // Without an index, `measurable` keeps its default value.
        if (index) now.measurable = core::vocabMeasurableLevels(*dictionary, *index, now.progress.learnedIDs);
        *made = std::make_shared<const core::VocabNow>(std::move(now));
      },
      [this, generation = generation_, day, index, made] {
        cache_ = Cache{generation, day, index, std::move(*made)};
        runWaiting(snapshotWaiting_);
      });
}

void VocabService::overview(std::function<void(VocabOverview)> done) {
  recordsThen([this, done = std::move(done)] {
    withSnapshot([this, done] {
      // measurableKnown is true only if the cached snapshot was made with a quiz index.
      VocabOverview view{cache_->now, cache_->index != nullptr, records_, std::nullopt};
      if (!records_.empty()) {
        const core::VocabProgress& progress = view.now->progress;
        // Until the index exists every level counts as unmeasurable, which only leaves
        // `unmeasured` empty.
        const core::VocabPerLevel<bool> noLevel{};
        // Re-estimates the newest record's per-level results (the front of the list) against
        // today's unlearned counts, learned count and dictionary size.
        view.current = core::vocabEstimate(records_.front().levels, progress.unlearned,
                                           view.measurableKnown ? view.now->measurable : noLevel, progress.learned,
                                           progress.dictSize);
      }
      done(std::move(view));
    });
  });
}

void VocabService::plan(std::function<void(const VocabPlan&)> done) {
  knowledge_.prepareQuizIndex([this, done = std::move(done)] {
    withSnapshot([this, done] {
      auto made = std::make_shared<VocabPlan>();
      // The fresh 32-bit seed drives both the sample and the questions, and it is also the key
      // finish() matches against.
      made->seed = std::random_device()();  // the system's secure random source
      made->now = cache_->now;
      // The index lives as long as the shell; the sample is drawn on the worker.
      store_.post(
          [dictionary = dictionary_, index = knowledge_.quizIndex(), made] {
            // The index is dereferenced without a check because this runs only after
            // prepareQuizIndex has called back.
            made->items = core::vocabSample(*dictionary, *index, made->now->progress.learnedIDs, made->seed);
            for (const core::VocabItem& item : made->items) {
              // A sampled word always has a question.
              made->questions.push_back(*core::vocabQuestion(*index, item.id, made->seed));
            }
          },
          [this, made, done] {
            // Replaces any earlier plan, so an earlier seed can no longer be finished.
            plan_ = std::move(*made);
            done(*plan_);
          });
    });
  });
}

void VocabService::finish(std::uint32_t seed, const std::vector<std::optional<int>>& answers,
                          std::function<void(Result<VocabFinished>)> done) {
  // Checked before anything is consumed, so a wrong seed leaves the plan under way untouched.
  if (!plan_ || plan_->seed != seed) return done(Error{"no measurement with this seed is under way", ErrorKind::notFound});
  if (answers.size() != plan_->items.size()) {
    return done(Error{"the answers must be one per question of the measurement", ErrorKind::invalidArgument});
  }
  // The plan is taken out and cleared before scoring, so a seed can be finished only once, even
  // when no estimate results or the write fails.
  const VocabPlan plan = std::move(*plan_);
  plan_.reset();
  std::vector<int> levels;
  std::vector<core::VocabAnswerKind> kinds;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // levels and kinds stay index-aligned with the plan's items, which vocabTallies relies on.
    levels.push_back(plan.items[i].level);
    kinds.push_back(core::vocabAnswerKind(plan.questions[i], answers[i] ? core::QuizAnswer::choice(*answers[i])
                                                                        : core::QuizAnswer::dontKnow()));
  }
  const auto tallies = core::vocabTallies(levels, kinds);
  const core::VocabProgress& progress = plan.now->progress;
  auto estimate = core::vocabEstimate(tallies, progress.unlearned, plan.now->measurable, progress.learned,
                                      progress.dictSize);
  auto record = core::vocabRecord(progress.day, plan.seed, tallies, progress.unlearned, plan.now->measurable,
                                  progress.learned, progress.dictSize);
  // Without an estimate or a record, the reply has no outcome and saved is false, and nothing is
  // written.
  if (!estimate || !record) return done(VocabFinished{});
  VocabOutcome outcome{std::move(*estimate), tallies, plan.now};
  // Waiting for the records makes the new list build on the loaded ones rather than on an empty
  // list.
  recordsThen([this, record = std::move(*record), outcome = std::move(outcome), done = std::move(done)] {
    auto list = std::make_shared<std::vector<core::VocabRecord>>(core::vocabRecordsWith(records_, record));
    // Starts as success and is replaced by setMeta's result on the worker.
    auto written = std::make_shared<Status>(success());
    store_.post(
        [progress = store_.progress, text = core::vocabRecordsToJSON(*list), written] {
          *written = progress->setMeta(store::VOCAB_RECORDS_KEY.name, text);
        },
        // Adopted only once stored, so that nothing shown is missing at the next start.
        [this, list, written, outcome, done] {
          // On a failed write the records in memory stay as they were, and saved reports false.
          if (*written) records_ = std::move(*list);
          done(VocabFinished{outcome, written->ok()});
        });
  });
}

}  // namespace tesmel::app
