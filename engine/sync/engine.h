// SyncEngine: keeps the device's review states in step with the sync service under the
// learner's sync key, last writer wins per word on updatedAt. Sync is opt-in: with no key
// in the vault nothing is ever sent.
//
// Every operation is blocking (store, credential store and network calls) and is meant to
// run on one worker thread, one operation at a time; `phase` belongs to that thread too.
// The application keeps grading while a pass runs: pages are written with
// ProgressStore::putNewer, so a grade saved during the pass is never replaced by an older
// row from a later page, and it is uploaded by the next pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/store/progress_store.h"
#include "engine/sync/client.h"
#include "engine/sync/key_vault.h"
#include "engine/sync/protocol_constants.h"

namespace tesmel::sync {

inline constexpr std::size_t BATCH_SIZE = MAX_CHANGES_PER_REQUEST;
inline constexpr int MAX_PAGES = 40;

enum class SyncPhaseKind { idle, syncing, failed };

struct SyncPhase {
  SyncPhaseKind kind = SyncPhaseKind::idle;
  std::string message;  // Japanese, set only when failed
  bool operator==(const SyncPhase&) const = default;
};

struct SyncOutcome {
  SyncPhase phase;
  std::int64_t dropped = 0;   // rows the service discarded (a client fault when not 0)
  std::int64_t received = 0;  // rows the service returned, applied or not
  std::int64_t sent = 0;      // rows uploaded
};

class SyncEngine {
 public:
  using KnownWord = std::function<bool(std::string_view wordID)>;
  using Clock = std::function<std::int64_t()>;  // whole Unix seconds
  // Returns once every grade write asked for before the call has reached the store.
  using AwaitWrites = std::function<void()>;

  // `knownWord` empty: every id is known. `clock` empty: the system clock. `awaitWrites`
  // (for grades written by another thread) is called after a pass takes its boundary and
  // before it reads the store, so no grade stamped up to the boundary is missed by the
  // pass and then left behind by the next one.
  SyncEngine(store::ProgressStore& store, const KeyVault& vault, const SyncClient& client, KnownWord knownWord = {},
             Clock clock = {}, AwaitWrites awaitWrites = {});

  bool isConfigured() const { return client_.isConfigured(); }
  // True when the vault holds a key; a vault failure is an error.
  Result<bool> isEnabled() const;
  SyncPhase phase() const;

  // One pass. Never fails: a failure becomes the failed phase with its message, and the
  // pages already saved stay saved. Returns at once while another pass runs, when sync is
  // not configured, and (phase idle) when there is no key.
  SyncOutcome syncNow();

  // Stores a newly generated key, resets the cursor and returns the key.
  Result<std::string> enableWithNewKey();
  // Stores the normalized form of `typed` and resets the cursor; false (nothing changed)
  // when `typed` is not a key.
  Result<bool> enableWithKey(std::string_view typed);
  // Removes the key, the cursor and the upload record, and syncLastSyncedAt; phase idle.
  // Local progress and the service's copy stay.
  Status disable();
  // Deletes the service's copy under the stored key, then disables. False, changing
  // nothing, when there is no key or the service did not confirm the deletion.
  Result<bool> deleteServerDataAndDisable();

 private:
  struct Counts {
    std::int64_t dropped = 0, received = 0, sent = 0;
  };
  Result<Counts> runPass(const std::string& key);
  Status resetCursor();
  void setPhase(SyncPhase phase);

  store::ProgressStore& store_;
  const KeyVault& vault_;
  const SyncClient& client_;
  KnownWord knownWord_;
  Clock clock_;
  AwaitWrites awaitWrites_;
  SyncPhase phase_;
};

}  // namespace tesmel::sync
