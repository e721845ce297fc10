// The command table of tesmel-tool. Each command lives in a file of its own.
#include "tools/tesmel-tool/command.h"

namespace tesmel::tool {

int validateDict(const Invocation&);
int schedule(const Invocation&);
int apply(const Invocation&);
int queue(const Invocation&);
int dueBatch(const Invocation&);
int rescue(const Invocation&);

std::span<const Command> commands() {
  static constexpr Command TABLE[] = {
      {"validate-dict", "validate-dict FILE [--json]   check a dictionary file and print its figures", validateDict},
      {"schedule", "schedule                      FSRS outcomes of {stability,difficulty,elapsed} (stdin JSON)", schedule},
      {"apply", "apply                         grade {state,rating,today,now} and print the new state", apply},
      {"queue", "queue --dict FILE             {states,levels,toeic,today} -> {queue,dueCount}", queue},
      {"due-batch", "due-batch --dict FILE         {states,limit,excluding,today} -> ids of the batch", dueBatch},
      {"rescue", "rescue                        {states,today} -> ids in rescue order", rescue},
  };
  return TABLE;
}

}  // namespace tesmel::tool
