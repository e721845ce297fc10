/*
 * Registers the word_get and word_kin commands, each of which reads "wordID" and replies with
 * JSON. word_get replies before the handler returns, while word_kin replies from the callback
 * given to WordsService::withKin.
 */
#include "engine/app/words_commands.h"

#include "engine/core/json_writer.h"
#include "engine/core/word_json.h"

namespace tesmel::app {

std::vector<NamedHandler> wordsCommands(ServiceOf<WordsService> words) {
  using Args = const simdjson::dom::object&;
  std::vector<NamedHandler> commands;
  commands.push_back(command<WordsService>("word_get", words, [](WordsService& w, Args args, Reply reply) {
    // A missing or non-string "wordID" replies with the argument failure.
    auto id = stringArgument(args, "wordID");
    if (!id) return reply(id.failure());
    auto word = w.word(*id);
    if (!word) return reply(word.failure());
    JsonWriter json;
    // word holds a Result of a pointer, so the double dereference yields the entry itself.
    core::writeWord(json, **word);
    reply(json.take());
  }));
  commands.push_back(command<WordsService>("word_kin", words, [](WordsService& w, Args args, Reply reply) {
    auto id = stringArgument(args, "wordID");
    if (!id) return reply(id.failure());
    // The reply is moved into the callback because it may run after this handler returns;
    // writeKinTree also writes an empty tree.
    w.withKin(*id, [reply = std::move(reply)](std::optional<core::KinTree> tree) {
      JsonWriter json;
      core::writeKinTree(json, tree);
      reply(json.take());
    });
  }));
  return commands;
}

}  // namespace tesmel::app
