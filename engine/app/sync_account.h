// The shell's sync and account part: the state the sync screen and the account section
// show, and the requests they make. It lives on the event loop. The sync engine, the
// account session and everything they call (store, credential store, network) block, so
// they live behind `post`: one worker runs them one operation at a time, in the order
// asked, and every result comes back on the loop, where alone this state changes, in the
// order the operations were asked (a pass's result waits for the progress re-read, and
// whatever was asked after it waits for the pass).
//
// No pass runs by itself: only when asked, and after the sync key changed (a key made or
// entered, a completed sign-in, a confirmed merge). After every pass the shell re-reads
// the progress; a grade made while the pass ran keeps its newer state (the pass never
// replaces a newer row, and the re-read keeps a grade whose write is still under way).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/account/client.h"
#include "engine/account/session.h"
#include "engine/app/progress_table.h"
#include "engine/core/words.h"
#include "engine/platform/worker.h"
#include "engine/core/result.h"
#include "engine/platform/http_client.h"
#include "engine/store/progress_store.h"
#include "engine/sync/engine.h"

namespace tesmel::app {

inline constexpr std::string_view SYNC_NOT_SET_UP = "未設定";
// Every sync operation's answer in a build without a sync endpoint: nothing is ever synced.
inline constexpr std::string_view SYNC_NOT_CONFIGURED = "この Tesmel には同期サービスが設定されていません";
inline constexpr std::string_view SYNC_ON = "同期しています";
inline constexpr std::string_view SYNC_RUNNING = "同期中…";
inline constexpr std::string_view SYNC_STORE_UNREADABLE = "キーリングを読めません（ログインキーリングのロックを解除してから、もう一度開いてください）";

// "同期しました（受信 {received} 件）"
std::string syncedText(std::int64_t received);

// What the screens show, each at its value before anything is read.
struct SyncStatus {
  bool configured = false;  // the build names a sync service
  bool enabled = false;     // a sync key is stored
  std::optional<std::string> key;
  std::string phaseText{SYNC_NOT_SET_UP};
  bool syncing = false;                    // a pass has been asked for and has not come back
  std::optional<std::int64_t> lastSyncedAt;  // Unix seconds
  bool signedIn = false;
  bool mergePending = false;
  std::string mailRecipient;  // who receives the address to send the code
  bool operator==(const SyncStatus&) const = default;
};

// What the worker's parts are made of. Only the worker ever uses them.
struct SyncServices {
  store::ProgressStore progress;  // a connection of its own to the progress file
  std::string credentialService;  // the credential store's service name
  std::string syncEndpoint;       // empty: sync is not configured
  std::string accountBase;
  platform::HttpClient http;            // with the allow-list
  std::function<std::int64_t()> clock{};               // empty: the system clock
  std::string mailRecipient;  // who receives the address to send the code, as shown
};

class SyncAccount {
 public:
  // Told, on the loop, every time the status changed.
  using Changed = std::function<void(const SyncStatus&)>;

  // `words` and `table` must outlive this, and this every job it posted. From the worker,
  // a pass reads the dictionary (which never changes once loaded) and waits for the grade
  // writes asked before it (ProgressTable::awaitWrites), so the table's `Post` must take
  // jobs from the worker's thread.
  SyncAccount(const core::WordStore& words, ProgressTable& table, SyncServices services, platform::Post post,
              Changed changed);
  ~SyncAccount();
  SyncAccount(const SyncAccount&) = delete;
  SyncAccount& operator=(const SyncAccount&) = delete;

  const SyncStatus& status() const { return status_; }

  // Whether a key is stored (and which), the last sync time, and the stored account token
  // checked with the service: a token it no longer accepts is removed, silently. A
  // credential store that cannot be read shows SYNC_STORE_UNREADABLE. Runs no pass.
  void startUp(std::function<void()> done);

  // One pass, then the progress re-read; the phase text says how it went. While a pass is
  // under way, answers at once (out of turn) with the syncing phase and nothing sent.
  void syncNow(std::function<void(sync::SyncOutcome)> done);

  // A new key: stored, remembered, sync on, and a pass started. Credential-store and store
  // failures come back as errors, changing nothing shown.
  void createKey(std::function<void(Result<std::string>)> done);
  // False, changing nothing, when `typed` is not a key; else as createKey.
  void enterKey(std::string typed, std::function<void(Result<bool>)> done);
  // Forgets the key and the cursors; local progress and the service's copy stay.
  void switchOff(std::function<void(Status)> done);
  // Deletes the service's copy, then switches off. False, changing nothing, when the
  // service did not confirm or no key is stored.
  void deleteServerData(std::function<void(Result<bool>)> done);

  // The account sequences; errors carry the Japanese text to show.
  void requestCode(std::string email, std::function<void(Result<std::string>)> done);
  // Signed in: the key is read back and a pass started. Merge: waits for the learner.
  void signIn(std::string challenge, std::string code, std::function<void(Result<account::SignInStep>)> done);
  void confirmMerge(std::function<void(Result<bool>)> done);
  void cancelMerge(std::function<void()> done);
  void signOut(std::function<void(Status)> done);
  // With scope all, sync is off afterwards on this device.
  void deleteAccount(account::DeleteScope scope, std::function<void(Status)> done);

 private:
  struct Worker;
  // What an account operation leaves behind, read on the worker at its end.
  struct AccountAfter;

  // Where a completion waits until every operation asked before it has completed.
  using Slot = std::shared_ptr<std::function<void()>>;
  Slot reserve();
  // Fills the slot, then runs every filled completion at the front, in order.
  void complete(const Slot& slot, std::function<void()> completion);

  // Runs `job` on the worker and `then` with its result back on the loop, after the
  // completions of everything asked before it.
  template <class T>
  void run(std::function<T(Worker&)> job, std::function<void(T)> then);
  template <class T>
  void runAccount(std::function<T(Worker&)> job, std::function<void(T)> then);

  void apply(const AccountAfter& after);
  void rememberKey(std::optional<std::string> key);
  void switchedOff();
  void afterKeyChanged();
  void changed();

  ProgressTable& table_;
  std::shared_ptr<Worker> worker_;  // shared with the jobs in flight
  platform::Post post_;
  Changed changed_;
  SyncStatus status_;
  std::deque<Slot> waiting_;
  bool completing_ = false;
};

}  // namespace tesmel::app
