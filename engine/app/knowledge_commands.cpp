/*
 * Builds the two prepare commands. Each replies null only once the Knowledge callback runs, so the
 * reply may come later, and one load serves requests that overlap.
 */
#include "engine/app/knowledge_commands.h"

namespace tesmel::app {

std::vector<NamedHandler> knowledgeCommands(ServiceOf<Knowledge> knowledge) {
  using Args = const simdjson::dom::object&;
  std::vector<NamedHandler> commands;
  commands.push_back(command<Knowledge>("relations_prepare", knowledge, [](Knowledge& k, Args, Reply reply) {
    k.withRelations([reply = std::move(reply)] { reply(nullResult()); });
  }));
  commands.push_back(command<Knowledge>("quiz_index_prepare", knowledge, [](Knowledge& k, Args, Reply reply) {
    k.prepareQuizIndex([reply = std::move(reply)] { reply(nullResult()); });
  }));
  return commands;
}

}  // namespace tesmel::app
