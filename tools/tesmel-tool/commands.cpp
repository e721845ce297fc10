// The command table of tesmel-tool. Each command lives in a file of its own.
#include "tools/tesmel-tool/command.h"

namespace tesmel::tool {

int validateDict(const Invocation&);
int quiz(const Invocation&);
int quizCoverage(const Invocation&);
int arrange(const Invocation&);
int advanced(const Invocation&);
int kin(const Invocation&);

std::span<const Command> commands() {
  static constexpr Command TABLE[] = {
      {"validate-dict", "validate-dict FILE [--json]   check a dictionary file and print its figures", validateDict},
      {"quiz", "quiz --dict FILE (--word ID --seed N | --all --reps R)   meaning-quiz questions as JSON", quiz},
      {"quiz-coverage", "quiz-coverage --dict FILE   which words the meaning quiz can ask, and why not", quizCoverage},
      {"arrange", "arrange --count C --correct K --seed N   advanced-question option order", arrange},
      {"advanced", "advanced --relations FILE --word ID --number K --seed N   one advanced question", advanced},
      {"kin", "kin --relations FILE --dict FILE --word ID < states.json   a word's kin tree", kin},
  };
  return TABLE;
}

}  // namespace tesmel::tool
