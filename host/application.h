// The host process: the window with its web view, the asset scheme, the command bridge and
// the engine's start on the GTK main loop.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/shell.h"
#include "engine/app/sync_account.h"
#include "engine/app/update_service.h"
#include "engine/platform/credential_store.h"
#include "engine/platform/worker.h"
#include "host/appearance.h"
#include "host/asset_table.h"
#include "host/bridge.h"
#include "host/commands.h"
#include "host/config.h"
#include "host/engine_start.h"

namespace tesmel::host {

class Application {
 public:
  // GTK must be initialised and `gtkApplication` registered as the primary instance (the
  // one for this desktop session). With `automation`, no window opens by itself:
  // WebKitWebDriver asks for the web view it controls, and the commands for end-to-end tests
  // are there; without it, automation is refused and those commands do not exist.
  Application(GtkApplication* gtkApplication, HostConfig config, bool automation);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop until the window is closed. A later launch in this desktop session
  // raises and focuses the window instead of opening another.
  void run();
  // The engine's load (startLoadingEngine) is in: the shell starts, or the page hears why not.
  void engineLoaded(Result<LoadedEngine> loaded);

 private:
  WebKitWebView* openWindow(bool controlledByAutomation);
  void activate();
  // Asks before the window closes while grades are still unsaved; true: let it close.
  bool mayClose(GtkWindow* window);
  // Tries the grades whose write failed once more and waits, turning the main loop, until
  // every progress write asked so far has finished; returns how many grades still wait.
  int finishWrites();
  void startSync(Result<store::ProgressStore> progress);
  // Loads the dictionary and the progress again (after the progress store did not open).
  void reload(std::function<void()> done);
  StoreRecovery storeRecovery();
  std::string statusJson() const;
  void emitToViews(std::string_view name, std::string_view payloadJson);
  // Replaces this process with `executable`, with the same arguments, once the progress
  // writes asked before have finished and the grades waiting are written. Returns only on
  // failure: grades that still cannot be written, or an executable that does not start.
  Status relaunch(const std::filesystem::path& executable);

  GtkApplication* gtkApplication_;  // not owned
  HostConfig config_;
  bool automation_;
  std::filesystem::path progressFile_;
  AssetTable assets_;
  platform::CredentialStore credentials_;
  platform::Worker worker_;  // the credential commands' store calls
  CommandTable commands_;
  Bridge bridge_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* contentManager_ = nullptr;
  struct View {
    WebKitWebView* view;  // weak: removed when the view is destroyed
    bool loaded;          // the page has finished loading, so it can take events
  };
  void pageLoadChanged(WebKitWebView* view, WebKitLoadEvent event);

  std::vector<View> views_;
  // Follows the desktop from the first page load on: connecting to the settings store takes
  // tens of milliseconds, which the web process's start can use; its first frame comes later.
  std::optional<DesktopAppearance> appearance_;
  std::optional<Status> loaded_;  // empty while loading
  platform::Worker storeWorker_;  // the progress store's writes and reads, apart from the keyring's calls
  std::unique_ptr<app::Shell> shell_;  // once the dictionary and the progress are in
  // After the shell, so that its jobs end while the shell (whose writes a pass awaits) lives.
  platform::Worker syncWorker_;             // sync and account: network, keyring and the pass's store calls
  platform::HttpClient http_;               // stopped at close, so a silent server cannot hold the worker
  std::unique_ptr<app::SyncAccount> sync_;  // with the shell
  std::unique_ptr<app::UpdateService> update_;
  // Last, so that its jobs (which use the service and the client) end before either goes.
  platform::Worker updateWorker_;  // update checks, downloads and installation
  guint saveRetryTimer_ = 0;                // while the shell lives
};

}  // namespace tesmel::host
