// quiz --dict FILE --word ID --seed N     one question, or null
// quiz --dict FILE --all --reps R         one line per entry in file order, seeded quizSeed(id, R)
#include <ostream>

#include "engine/core/quiz.h"
#include "engine/core/words.h"
#include "tools/tesmel-tool/question_json.h"

namespace tesmel::tool {

int quiz(const Invocation& call) {
  const auto dict = requiredOption(call, "quiz", "--dict");
  if (!dict) return 2;
  const bool all = call.flag("--all");
  const auto word = all ? std::nullopt : requiredOption(call, "quiz", "--word");
  const auto number = all ? integerOption(call, "quiz", "--reps", 0, INT64_MAX)
                          : integerOption(call, "quiz", "--seed", 0, UINT32_MAX);
  if ((!all && !word) || !number) return 2;
  auto store = core::WordStore::loadFile(std::string(*dict));
  if (!store) {
    call.err << "quiz: " << store.error() << "\n";
    return 1;
  }
  const core::QuizIndex index(store->all());
  if (!all) {
    JsonWriter out;
    writeQuizQuestion(out, index.question(*word, static_cast<std::uint32_t>(*number)));
    call.out << out.text() << "\n";
    return 0;
  }
  for (const core::Word& entry : store->all()) {
    JsonWriter out;
    out.beginObject().key("id").value(entry.id).key("question");
    writeQuizQuestion(out, index.question(entry.id, core::quizSeed(entry.id, static_cast<std::uint64_t>(*number))));
    out.endObject();
    call.out << out.text() << "\n";
  }
  return 0;
}

}  // namespace tesmel::tool
