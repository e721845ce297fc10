/*
 * Loads the relations and builds the quiz index lazily through post_, with one load serving every
 * caller. Each method answers at once when its result exists. Otherwise the callback joins a
 * waiting list, and only the first waiter posts the job. The job fills a shared slot, and the
 * continuation moves that result into the member before handing the list to runWaiting.
 */
#include "engine/app/knowledge.h"

#include <span>
#include <utility>

#include "engine/app/waiting.h"

namespace tesmel::app {

void Knowledge::withRelations(std::function<void()> then) {
  TESMEL_ASSERT_MAIN_LOOP();
  if (relations_) return then();
  relationsWaiting_.push_back(std::move(then));
  if (relationsWaiting_.size() > 1) return;  // the read is under way
  auto read = std::make_shared<std::shared_ptr<const core::Relations>>();
  // Without a source the relations are read as empty, so the waiters still run.
  post_([source = relationsSource_, read] { *read = std::make_shared<const core::Relations>(source ? source() : core::Relations()); },
        [this, read] {
          relations_ = std::move(*read);
          runWaiting(relationsWaiting_);
        });
}

void Knowledge::prepareQuizIndex(std::function<void()> then) {
  TESMEL_ASSERT_MAIN_LOOP();
  if (quizIndex_) return then();
  quizIndexWaiting_.push_back(std::move(then));
  if (quizIndexWaiting_.size() > 1) return;
  auto built = std::make_shared<std::shared_ptr<const core::QuizIndex>>();
  post_([entries = std::span<const core::Word>(words_.all()), built] { *built = std::make_shared<const core::QuizIndex>(entries); },
        [this, built] {
          quizIndex_ = std::move(*built);
          runWaiting(quizIndexWaiting_);
        });
}

}  // namespace tesmel::app
