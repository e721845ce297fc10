// The sync and account commands on the bridge: each translates its JSON arguments, asks
// the shell's sync part and translates its answer back once it is in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/command.h"
#include "engine/app/sync_account.h"

namespace tesmel::app {

// The event that carries every change of the sync status to the page (syncStatusJson).
inline constexpr std::string_view SYNC_STATUS_EVENT = "sync_status";

// {configured, enabled, key, phaseText, syncing, lastSyncedAt, signedIn, mergePending};
// key and lastSyncedAt are null when absent.
std::string syncStatusJson(const SyncStatus& status);

// `sync` gives the shell's sync part, or null while the shell is still loading; every
// command then fails saying so.
//   sync_status                          -> status
//   sync_now                             -> {phase: "idle"|"syncing"|"failed", message, received, sent, dropped}
//   sync_create_key                      -> key
//   sync_enter_key {key}                 -> bool (false: not a key; nothing changed)
//   sync_switch_off                      -> null
//   sync_delete_server_data              -> bool (false: not deleted; nothing changed)
//   account_request_code {email}         -> challenge
//   account_sign_in {challenge, code}    -> "done" | "merge"
//   account_confirm_merge                -> bool (false: no merge was pending)
//   account_cancel_merge                 -> null
//   account_sign_out                     -> null
//   account_delete {scope: "all"|"account"} -> null
// Failures carry their kind; those of the account and of a pass are the learner's text.
std::vector<NamedHandler> syncCommands(std::function<SyncAccount*()> sync);

}  // namespace tesmel::app
