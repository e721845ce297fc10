// The vocabulary-size screens' commands.
//   vocab_overview                 -> the card's and the detail's figures for today: the stored
//                                     records (newest first), the snapshot's sizes and learned
//                                     part, the measurable levels (null while the quiz index is
//                                     built) and the newest record re-estimated with today's
//                                     progress (null without a record)
//   vocab_measure_plan             -> {seed, questions: [{wordID, word, ipa, level, options}]}
//                                     a new measurement, easiest level first
//   vocab_measure_finish {seed, answers: [0..3 | null]}
//                                  -> {outcome: {headline, breakdown, tallies, dictSize} | null,
//                                     saved}, once the record's write has finished
#pragma once

#include <vector>

#include "engine/app/command.h"
#include "engine/app/vocab_service.h"

namespace tesmel::app {

std::vector<NamedHandler> vocabCommands(ServiceOf<VocabService> vocab);

}  // namespace tesmel::app
