/*
 * Serves dictionary entries and word families. A family is built by core::kinTree from the
 * relations that Knowledge holds, with each member's progress entry taken from the table and its
 * headword taken from the dictionary.
 */
#include "engine/app/words_service.h"

#include <string>
#include <utility>

namespace tesmel::app {

Result<const core::Word*> WordsService::word(std::string_view wordID) const {
  const core::Word* entry = words_.word(wordID);
  // The error message quotes the requested id.
  if (!entry) return Error::notFound("the dictionary has no word \"" + std::string(wordID) + "\"");
  return entry;
}

void WordsService::withKin(std::string_view wordID, std::function<void(std::optional<core::KinTree>)> then) {
  // The id is copied into a std::string because the caller's view may not outlive the deferred
  // callback.
  knowledge_.withRelations([this, id = std::string(wordID), then = std::move(then)] { then(kinFor(id)); });
}

std::optional<core::KinTree> WordsService::kinFor(std::string_view wordID) const {
  // The two lambdas give kinTree each member's progress entry and its headword; an id missing from
  // the dictionary yields no headword.
  return core::kinTree(
      knowledge_.relations(), wordID, [this](std::string_view id) { return table_.find(id); },
      [this](std::string_view id) -> std::optional<std::string_view> {
        const core::Word* entry = words_.word(id);
        return entry ? std::optional<std::string_view>(entry->word) : std::nullopt;
      });
}

}  // namespace tesmel::app
