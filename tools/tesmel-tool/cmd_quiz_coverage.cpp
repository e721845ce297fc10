// quiz-coverage --dict FILE: how many words can be asked with the seed of count 1, and
// why each of the others cannot.
#include <ostream>

#include "engine/core/quiz.h"
#include "engine/core/words.h"
#include "tools/tesmel-tool/question_json.h"

namespace tesmel::tool {
namespace {

// Names each refusal for the report; the return after the switch covers a value outside the four
// enumerators.
std::string_view refusalName(core::QuizRefusal refusal) {
  switch (refusal) {
    case core::QuizRefusal::unknownWord: return "unknown word";
    case core::QuizRefusal::level: return "level";
    case core::QuizRefusal::hint: return "hint";
    case core::QuizRefusal::tooFewDistractors: return "too few distractors";
  }
  return "unknown word";
}

}  // namespace

int quizCoverage(const Invocation& call) {
  const auto dict = requiredOption(call, "quiz-coverage", "--dict");
  if (!dict) return 2;
  auto store = core::WordStore::loadFile(std::string(*dict));
  if (!store) {
    call.err << "quiz-coverage: " << store.error() << "\n";
    return 1;
  }
  // The index is built once over all entries and reused for every word's question.
  const core::QuizIndex index(store->all());
  std::int64_t asked = 0;
  JsonWriter unasked;
  unasked.beginArray();
  for (const core::Word& entry : store->all()) {
    core::QuizRefusal refusal{};
    // Each word is tried once, with the seed quizSeed gives for its id and 1. On a refusal, the
    // reason that question filled in goes to the report.
    if (index.question(entry.id, core::quizSeed(entry.id, 1), refusal)) {
      ++asked;
    } else {
      // Refused words are gathered in their own writer, so the counts can be written first and
      // this array spliced in raw afterwards.
      unasked.beginObject().key("id").value(entry.id).key("reason").value(refusalName(refusal)).endObject();
    }
  }
  unasked.endArray();
  JsonWriter out;
  // Every entry is either counted in asked or listed in unasked, so words minus asked equals the
  // length of unasked.
  out.beginObject().key("words").value(static_cast<std::int64_t>(store->all().size())).key("asked").value(asked);
  out.key("unasked").raw(unasked.text()).endObject();
  call.out << out.text() << "\n";
  return 0;
}

}  // namespace tesmel::tool
