// The dictionary's entries and each word's family, with the family's stages from the
// progress table.
#pragma once

#include <optional>
#include <string_view>

#include "engine/app/knowledge.h"
#include "engine/app/progress_table.h"
#include "engine/core/kin.h"
#include "engine/core/result.h"
#include "engine/core/words.h"

namespace tesmel::app {

class WordsService {
 public:
  WordsService(const core::WordStore& words, const ProgressTable& table, Knowledge& knowledge)
      : words_(words), table_(table), knowledge_(knowledge) {}

  // The entry; fails (notFound) for an id the dictionary lacks.
  Result<const core::Word*> word(std::string_view wordID) const;
  // `then` gets the word's family once the relations are in (the first call starts the
  // one read): null when the word has none.
  void withKin(std::string_view wordID, std::function<void(std::optional<core::KinTree>)> then);
  // The word's family now; null until the relations are in, or when the word has none.
  std::optional<core::KinTree> kinFor(std::string_view wordID) const;

 private:
  const core::WordStore& words_;
  const ProgressTable& table_;
  Knowledge& knowledge_;
};

}  // namespace tesmel::app
