// What the review and word screens know beyond the dictionary, built lazily off the main
// loop: the relations (families and advanced questions), read once at the first need, and
// the meaning-quiz index over every entry, built once when asked.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/quiz.h"
#include "engine/core/relations.h"
#include "engine/core/words.h"
#include "engine/platform/worker.h"

namespace tesmel::app {

class Knowledge {
 public:
  // Where the relations file comes from; read on the worker at the first need. Without a
  // source the relations are empty.
  using RelationsSource = std::function<core::Relations()>;

  // `words` never changes once loaded, so the worker may read it; it must outlive this.
  Knowledge(const core::WordStore& words, platform::Post post) : words_(words), post_(std::move(post)) {}

  void setRelationsSource(RelationsSource source) { relationsSource_ = std::move(source); }
  // Calls `then` once the relations are in: at once when they are, otherwise after the one
  // read that every caller shares.
  void withRelations(std::function<void()> then);
  // The relations, or null until read.
  const core::Relations* relations() const { return relations_.get(); }

  // Builds the meaning-quiz index once; `then` runs when it exists. Until then
  // `quizIndex()` is null and sessions grade by themselves.
  void prepareQuizIndex(std::function<void()> then);
  const core::QuizIndex* quizIndex() const { return quizIndex_.get(); }

 private:
  const core::WordStore& words_;
  platform::Post post_;
  RelationsSource relationsSource_;
  std::shared_ptr<const core::Relations> relations_;
  std::vector<std::function<void()>> relationsWaiting_;  // non-empty while the read runs
  std::shared_ptr<const core::QuizIndex> quizIndex_;
  std::vector<std::function<void()>> quizIndexWaiting_;
};

}  // namespace tesmel::app
