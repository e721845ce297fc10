// kin --relations FILE --dict FILE --word ID < states.json: the word's kin tree, or null.
// Standard input holds the progress rows as a JSON array of states (empty input: none).
#include <map>
#include <ostream>

#include "engine/core/kin.h"
#include "engine/core/words.h"
#include "tools/tesmel-tool/question_json.h"
#include "tools/tesmel-tool/state_json.h"

namespace tesmel::tool {

int kin(const Invocation& call) {
  const auto path = requiredOption(call, "kin", "--relations");
  const auto dict = requiredOption(call, "kin", "--dict");
  const auto word = requiredOption(call, "kin", "--word");
  // Missing options give exit code 2; a dictionary or input that cannot be read gives 1.
  if (!path || !dict || !word) return 2;
  auto store = core::WordStore::loadFile(std::string(*dict));
  if (!store) {
    call.err << "kin: " << store.error() << "\n";
    return 1;
  }
  std::vector<core::ReviewState> states;
  // Input that is empty or only whitespace means no progress rows, so every state lookup below
  // returns null.
  if (const std::string input = call.readInput(); input.find_first_not_of(" \t\r\n") != std::string::npos) {
    simdjson::dom::parser parser;
    auto root = parseJson(parser, input);
    // A parse failure is carried over with its error text, so a bad document and bad rows report
    // through the same branch.
    auto read = root ? readStates(*root) : Result<std::vector<core::ReviewState>>(Error{root.error()});
    if (!read) {
      call.err << "kin: standard input: " << read.error() << "\n";
      return 1;
    }
    states = std::move(read).value();
  }
  // The map holds pointers into states, which does not change after this point, so they stay valid
  // through the kinTree call.
  std::map<std::string, const core::ReviewState*, std::less<>> rows;
  for (const core::ReviewState& state : states) rows[state.wordID] = &state;  // a later row wins

  const core::Relations relations = loadRelations(call, "kin", *path);
  const auto tree = core::kinTree(
      &relations, *word,
      [&](std::string_view id) -> const core::ReviewState* {
        const auto found = rows.find(id);
        return found == rows.end() ? nullptr : found->second;
      },
      [&](std::string_view id) -> std::optional<std::string_view> {
        // Gives the word's spelling from the dictionary, or nothing for an id the dictionary
        // lacks.
        const core::Word* entry = store->word(id);
        return entry == nullptr ? std::nullopt : std::optional<std::string_view>(entry->word);
      });
  JsonWriter out;
  core::writeKinTree(out, tree);
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
