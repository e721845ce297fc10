// The commands that ask for the lazily built material ahead of its first use.
//   relations_prepare    -> null once the relations are read (at most once a run)
//   quiz_index_prepare   -> null once the meaning-quiz index exists (built off the main
//                           loop, once)
#pragma once

#include <vector>

#include "engine/app/command.h"
#include "engine/app/knowledge.h"

namespace tesmel::app {

std::vector<NamedHandler> knowledgeCommands(ServiceOf<Knowledge> knowledge);

}  // namespace tesmel::app
