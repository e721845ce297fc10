// The shell's commands on the bridge: each translates its JSON arguments, calls the shell
// and translates the answer back. Results are JSON text; failures one error string.
#pragma once

#include <simdjson.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app/shell.h"
#include "engine/core/result.h"

namespace tesmel::app {

using CommandResult = Result<std::string>;
using Reply = std::function<void(CommandResult)>;
using Handler = std::function<void(const simdjson::dom::object& args, Reply reply)>;

struct NamedHandler {
  std::string name;
  Handler handler;
};

// The event that carries a save-error banner's message to the page: {"message": text}.
inline constexpr std::string_view SAVE_ERROR_EVENT = "save_error";

// A command answered by the shell: refused, naming the command, while `shell()` is null.
using ShellHandler = std::function<void(Shell&, const simdjson::dom::object& args, Reply reply)>;
NamedHandler shellCommand(std::function<Shell*()> shell, std::string name, ShellHandler body);

// The shell's commands. `shell` gives the shell, or null while the dictionary and the
// progress are still loading; every command then fails saying so.
//   shell_states                          -> [state...]
//   settings_load                         -> {speechRate, selectedLevel, ...} read from the store
//   settings_current                      -> the same, as the shell holds them now
//   settings_set {key, value}             -> null once written (speechRate, selectedLevel, toeicMode,
//                                            sectionsExpandedByDefault); a failed write fails, and
//                                            the setting holds its stored value again
//   quiz_enabled_set {enabled}            -> null once written; fails as settings_set does
//   quiz_intro_mark_shown                 -> null
//   review_state_for {wordID}             -> state
//   review_has_studied {wordID}           -> bool
//   review_graded {state}                 -> null at once; the write follows
//   review_next_batch {served: [id], limit} -> [id]
//   review_view {wordID, backSeen}        -> {word: entry, intervals: [4], card: card or null}
//   review_answer {wordID, answer, seconds} -> outcome of the card review_view last gave the word
//   review_grade {wordID, rating}         -> the state before the grade (the undo snapshot)
//   review_restore {state}                -> null; the snapshot is stamped with the current second
//   progress_reset                        -> null once the progress has been re-read
//   today_overview                        -> {queue: [id], queueMinutes, dueCount, shortQueue: [id],
//                                            shortMinutes, studied, total, levels, hasToeicTags,
//                                            toeicCandidates, weak: [{id, word, level, gloss}],
//                                            showsQuizIntro} for the chosen level and TOEIC mode
//   word_get {wordID}                     -> the dictionary entry (writeWord); fails for an unknown id
//   word_kin {wordID}                     -> the family (writeKinTree) or null, once the relations
//                                            are read (the first call starts the one read)
//   relations_prepare                     -> null once the relations are read (at most once a run)
//   quiz_index_prepare                    -> null once the meaning-quiz index exists (built off
//                                            the event loop, once)
std::vector<NamedHandler> shellCommands(std::function<Shell*()> shell);

}  // namespace tesmel::app
