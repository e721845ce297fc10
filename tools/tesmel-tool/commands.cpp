// The command table of tesmel-tool. Each command lives in a file of its own.
#include "tools/tesmel-tool/command.h"

namespace tesmel::tool {

// Declared here so the table below can hold their addresses as CommandFn values.
int validateDict(const Invocation&);
int schedule(const Invocation&);
int apply(const Invocation&);
int queue(const Invocation&);
int dueBatch(const Invocation&);
int rescue(const Invocation&);
int quiz(const Invocation&);
int quizCoverage(const Invocation&);
int arrange(const Invocation&);
int advanced(const Invocation&);
int kin(const Invocation&);
int vocabSample(const Invocation&);
int vocabEstimate(const Invocation&);
int vocabProgress(const Invocation&);

// A function-local static constexpr array, so the returned span stays valid for the whole program.
// runTool walks it in order both to print one usage line per entry and to find a command, so the
// first entry with a matching name wins and entry order is the help order.
std::span<const Command> commands() {
  static constexpr Command TABLE[] = {
      {"validate-dict", "validate-dict FILE [--json]   check a dictionary file and print its figures", validateDict},
      {"schedule", "schedule                      FSRS outcomes of {stability,difficulty,elapsed} (stdin JSON)", schedule},
      {"apply", "apply                         grade {state,rating,today,now} and print the new state", apply},
      {"queue", "queue --dict FILE             {states,levels,toeic,today} -> {queue,dueCount}", queue},
      {"due-batch", "due-batch --dict FILE         {states,limit,excluding,today} -> ids of the batch", dueBatch},
      {"rescue", "rescue                        {states,today} -> ids in rescue order", rescue},
      {"quiz", "quiz --dict FILE (--word ID --seed N | --all --reps R)   meaning-quiz questions as JSON", quiz},
      {"quiz-coverage", "quiz-coverage --dict FILE   which words the meaning quiz can ask, and why not", quizCoverage},
      {"arrange", "arrange --count C --correct K --seed N   advanced-question option order", arrange},
      {"advanced", "advanced --relations FILE --word ID --number K --seed N   one advanced question", advanced},
      {"kin", "kin --relations FILE --dict FILE --word ID < states.json   a word's kin tree", kin},
      {"vocab-sample", "vocab-sample --dict FILE      {studied,seed} -> the words a measurement asks", vocabSample},
      {"vocab-estimate", "vocab-estimate                {tallies,unlearned,measurable,learned,dictSize} -> estimate or null",
       vocabEstimate},
      {"vocab-progress", "vocab-progress --dict FILE    {states,today} -> progress figures and measurable levels",
       vocabProgress},
  };
  // The array converts to a span over all 14 entries; adding a command means declaring its
  // function above and adding a row here.
  return TABLE;
}

}  // namespace tesmel::tool
