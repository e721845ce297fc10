// Dictionary entries for the meaning-quiz and vocabulary tests, made from literals (a Word
// only views its text, and literals live for the whole run).
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/types.h"

namespace tesmel::core {

inline Word quizEntry(std::string_view id, int level, std::string_view gloss) {
  Word word;
  word.id = id;
  word.word = id;
  word.level = level;
  word.gloss = gloss;
  return word;
}

// The made-up eleven-entry dictionary of the worked meaning question.
inline std::vector<Word> elevenEntries() {
  return {
      quizEntry("alpha", 3, "【名】机"),     quizEntry("bravo", 4, "【名】椅子"),  quizEntry("charlie", 3, "【名】窓"),
      quizEntry("delta", 2, "【名】扉、戸"), quizEntry("echo", 3, "【名】床"),    quizEntry("golf", 3, "【名】机、デスク"),
      quizEntry("hotel", 3, "【動】置く"),   quizEntry("india", 4, "【名】屋根"),  quizEntry("juliet", 2, "【名】alphaの複数形"),
      quizEntry("kilo", 3, "【名】窓"),      quizEntry("lima", 2, "【名】天井"),
  };
}

}  // namespace tesmel::core
