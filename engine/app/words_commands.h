// The word pages' commands.
//   word_get {wordID}   -> the dictionary entry (writeWord); notFound for an unknown id
//   word_kin {wordID}   -> the family (writeKinTree) or null, once the relations are read
//                          (the first call starts the one read)
#pragma once

#include <vector>

#include "engine/app/command.h"
#include "engine/app/words_service.h"

namespace tesmel::app {

std::vector<NamedHandler> wordsCommands(ServiceOf<WordsService> words);

}  // namespace tesmel::app
