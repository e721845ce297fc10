// A review session's commands.
//   review_view {wordID, backSeen}         -> {word: entry, intervals: [4], card: card or null}
//   review_answer {wordID, answer, seconds} -> the outcome of the question last shown
//   review_grade {wordID, rating}          -> the state before the grade (the undo snapshot)
//   review_restore {state}                 -> null; the write follows
//   review_next_batch {served: [id], limit} -> [id]
#pragma once

#include <vector>

#include "engine/app/command.h"
#include "engine/app/review_service.h"

namespace tesmel::app {

std::vector<NamedHandler> reviewCommands(ServiceOf<ReviewService> review);

}  // namespace tesmel::app
