// The progress table's commands.
//   shell_states                 -> [state...]
//   progress_reset               -> null; storage when a step failed (the table shows the store)
//   progress_save_status         -> {unsaved, message}
//   progress_save_retry          -> null at once; the grades waiting are written again
// Only with --automation, for end-to-end tests that set up and read the table directly:
//   review_state_for {wordID}    -> state
//   review_has_studied {wordID}  -> bool
//   review_graded {state}        -> null at once; the write follows
#pragma once

#include <string>
#include <vector>

#include "engine/app/command.h"
#include "engine/app/progress_table.h"

namespace tesmel::app {

// {"unsaved": n, "message": text or null}: the grades waiting after a failed write.
std::string saveStatusJson(const SaveStatus& status);

std::vector<NamedHandler> progressCommands(ServiceOf<ProgressTable> table);

}  // namespace tesmel::app
