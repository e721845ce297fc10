/*
 * Ties the GTK application, its WebKit views and the engine together on the main loop. The
 * constructor builds the command table, the update service, the web context and the bridge. run
 * wires activation and runs the loop, and activate opens the window. engineLoaded builds the
 * shell, its change subscriptions, the save retry timer and sync, then tells loaded pages ready or
 * load_failed; pages that load later hear it from pageLoadChanged. Closing and relaunching both go
 * through finishWrites, which turns the main loop until the pending progress writes are done.
 */
#include "host/application.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/app/progress_commands.h"
#include "engine/app/sync_commands.h"
#include "engine/app/update_commands.h"
#include "engine/core/json_writer.h"
#include "engine/store/store_cause.h"
#include "engine/sync/key_vault.h"
#include "host/asset_scheme.h"
#include "host/window.h"

namespace tesmel::host {
namespace {

// How often grades whose write failed are tried again, besides at each grade and on the
// learner's retry.
constexpr guint SAVE_RETRY_SECONDS = 10;

// WebKit's own data (storage, HSTS, caches) under the cache folder, in a folder of its own:
// never beside the learner's progress.
WebKitWebContext* ownWebContext() {
  const std::filesystem::path base = std::filesystem::path(g_get_user_cache_dir()) / "tesmel" / "webkit";
  // The website data manager's reference is dropped once the context has been made from it; the
  // context itself is freed in the destructor.
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", (base / "data").c_str(), "base-cache-directory",
                                      (base / "cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
}

std::string quitQuestion(int unsaved) {
  // The quit dialog's question, with the count of unsaved grades written into it.
  return "保存されていない採点が " + std::to_string(unsaved) + " 件あります。終了すると失われます。終了しますか？";
}

}  // namespace

Application::Application(GtkApplication* gtkApplication, HostConfig config, bool automation)
    : gtkApplication_(gtkApplication),
      config_(std::move(config)),
      automation_(automation),
      progressFile_(userDataFolder() / store::PROGRESS_FILE_NAME),
      assets_(embeddedAssets()),
      credentials_(std::string(sync::CREDENTIAL_SERVICE)),
      commands_(automation),
      bridge_(commands_),
      http_(httpClientFor(config_)) {
  // These getters are called only when a command runs, so commands reach the shell, sync account
  // and update service made later, and get null from them before then.
  addApplicationCommands(
      commands_, config_.version, credentials_, worker_, [this] { return statusJson(); }, storeRecovery(),
      [this] { return shell_.get(); }, [this] { return sync_.get(); }, [this] { return update_.get(); });
  // The non-throwing read_symlink leaves an empty path on failure, and the error is not looked at.
  std::error_code noExecutable;
  update_ = std::make_unique<app::UpdateService>(
      app::UpdateSettings{config_.version, config_.updateEndpoint, config_.updatePublicKey,
                          std::filesystem::read_symlink("/proc/self/exe", noExecutable), http_},
      updateWorker_.poster(),
      [this](const app::UpdatePhase& phase) { emitToViews(app::UPDATE_PHASE_EVENT, app::updatePhaseJson(phase)); },
      [this](const std::filesystem::path& executable) { return relaunch(executable); });

  context_ = ownWebContext();
  // One document for the life of the process: no page or back-forward caches to keep.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registerAssetScheme(context_, assets_);
  contentManager_ = webkit_user_content_manager_new();
  bridge_.attach(contentManager_);
}

Application::~Application() {
  // The retry timer goes first, as its callback uses the shell; stopping the HTTP client lets
  // workers waiting on a silent server finish before the members are destroyed.
  if (saveRetryTimer_ != 0) g_source_remove(saveRetryTimer_);
  http_.stop();
  g_object_unref(contentManager_);
  g_object_unref(context_);
}

WebKitWebView* Application::openWindow(bool controlledByAutomation) {
  WebKitWebView* view = createWebView(context_, contentManager_, controlledByAutomation);
  // A new view counts as not loaded, so no event reaches it until its page has finished.
  views_.push_back({view, false});
  // The weak reference removes the entry when the view is destroyed, so emitToViews never reaches
  // a freed view.
  g_object_weak_ref(
      G_OBJECT(view),
      [](gpointer data, GObject* gone) {
        auto& views = static_cast<Application*>(data)->views_;
        std::erase_if(views, [gone](const View& entry) { return G_OBJECT(entry.view) == gone; });
      },
      this);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* loading, WebKitLoadEvent event, gpointer self) {
                     static_cast<Application*>(self)->pageLoadChanged(loading, event);
                   }),
                   this);
  // The page is asked for before the window is shown. Shown first, the view without
  // compositing was drawn while the web process was still starting, and in about 4 starts
  // in 10 WebKit then held the main loop for its 500 ms limit, waiting for a frame from a
  // web process that was itself waiting on the main loop.
  webkit_web_view_load_uri(view, START_URI);
  GtkWidget* window = openMainWindow(gtkApplication_, view);
  // Returning TRUE from delete-event keeps the window open, hence the negation of mayClose.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* closing, GdkEvent*, gpointer self) -> gboolean {
                     return !static_cast<Application*>(self)->mayClose(GTK_WINDOW(closing));
                   }),
                   this);
  // The appearance follower is made once, with the first window, and lives as long as the
  // application.
  if (!appearance_) appearance_.emplace();
  return view;
}

// A page hears about the engine exactly once: when the engine is in, if the page has
// loaded; otherwise when the page has loaded.
void Application::pageLoadChanged(WebKitWebView* view, WebKitLoadEvent event) {
  auto entry = std::find_if(views_.begin(), views_.end(), [view](const View& known) { return known.view == view; });
  if (entry == views_.end()) return;
  // Every load event other than finished clears the flag, so a reloading page gets no events until
  // it finishes, and then hears ready or load_failed again.
  entry->loaded = event == WEBKIT_LOAD_FINISHED;
  if (!entry->loaded) return;
  g_debug("page loaded at %lld ms since the epoch", epochMilliseconds());
  // Before the engine is in, nothing is sent here; engineLoaded reaches this page instead.
  if (loaded_) Bridge::emit(view, loaded_->ok() ? "ready" : "load_failed", statusJson());
}

void Application::run() {
  g_debug("started at %lld ms since the epoch", epochMilliseconds());
  if (automation_) {
    // Automation is allowed only with the flag; each session's request for a web view opens a
    // window of its own, controlled by that session.
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "tesmel");
                       webkit_application_info_set_version(info, 0, 1, 9);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                                          return static_cast<Application*>(self)->openWindow(true);
                                        }),
                                        data);
                     }),
                     this);
  }
  g_signal_connect(gtkApplication_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<Application*>(self)->activate();
                   }),
                   this);
  // The window decides when the application ends (an automation run has none at first).
  g_application_hold(G_APPLICATION(gtkApplication_));
  g_application_run(G_APPLICATION(gtkApplication_), 0, nullptr);
}

// At start, and whenever Tesmel is launched again in this desktop session.
void Application::activate() {
  // A repeated activation brings the first view's window forward instead of opening another.
  if (!views_.empty()) {
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(views_.front().view));
    if (GTK_IS_WINDOW(window)) gtk_window_present(GTK_WINDOW(window));
    return;
  }
  // In automation no window opens here; the session asks for one through create-web-view.
  if (!automation_) openWindow(false);
}

int Application::finishWrites() {
  std::optional<int> unsaved;
  if (shell_) {
    // The table reports through its callback; until unsaved is set, the loop below iterates the
    // default main context, blocking, so that reply and any other pending events can run
    // meanwhile.
    shell_->table().finishWrites([&unsaved](const app::SaveStatus& status) { unsaved = status.unsaved; });
  } else {
    // Without a shell there is no table; the reply of an empty job on the store worker ends the
    // wait with zero unsaved grades.
    storeWorker_.post([] {}, [&unsaved] { unsaved = 0; });  // a reload of the store may be under way
  }
  while (!unsaved) g_main_context_iteration(nullptr, true);
  return *unsaved;
}

bool Application::mayClose(GtkWindow* window) {
  const int unsaved = finishWrites();
  if (unsaved == 0) return true;
  GtkWidget* dialog = gtk_message_dialog_new(window, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                             quitQuestion(unsaved).c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "終了しない", GTK_RESPONSE_CANCEL, "終了する", GTK_RESPONSE_ACCEPT, nullptr);
  // Cancel is the default, so the default answer keeps the application running.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Any answer other than accept, closing the dialog included, keeps the window open.
  return answer == GTK_RESPONSE_ACCEPT;
}

void Application::engineLoaded(Result<LoadedEngine> loaded) {
  TESMEL_ASSERT_MAIN_LOOP();
  if (loaded) {
    g_debug("ready at %lld ms since the epoch: %zu words, %zu stored states", epochMilliseconds(),
            loaded->words.all().size(), loaded->states.size());
  } else {
    g_warning("the dictionary or the progress could not be loaded: %s", loaded.error().c_str());
  }
  if (loaded) {
    LoadedEngine& engine = *loaded;
    // The second connection is taken before the progress store is moved into the shell.
    auto syncProgress = engine.progress.anotherConnection();
    shell_ = std::make_unique<app::Shell>(
        std::move(engine.words), std::move(engine.progress), std::move(engine.states), storeWorker_.poster(),
        [this](std::string_view message) {
          emitToViews(app::SAVE_ERROR_EVENT, JsonWriter().beginObject().key("message").value(message).endObject().take());
        },
        clockFor(config_));
    // The shell is handed a function rather than data, so the relations are read from the assets
    // only when it is called.
    shell_->knowledge().setRelationsSource([this] { return loadRelations(assets_); });
    shell_->table().subscribe([this](app::ProgressTable::Change change) {
      // A table change is sent with a null payload; a saved change carries the table's save
      // status.
      if (change == app::ProgressTable::Change::table) emitToViews(app::PROGRESS_CHANGED_EVENT, "null");
      if (change == app::ProgressTable::Change::saved) {
        emitToViews(app::SAVE_STATUS_EVENT, app::saveStatusJson(shell_->table().saveStatus()));
      }
    });
    // The timer exists only once a shell does, since its callback uses shell_; a failed load adds
    // none.
    saveRetryTimer_ = g_timeout_add_seconds(SAVE_RETRY_SECONDS, +[](gpointer self) -> gboolean {
      static_cast<Application*>(self)->shell_->table().retryUnsaved();
      return G_SOURCE_CONTINUE;
    }, this);
    startSync(std::move(syncProgress));
    // loaded_ is set only after the shell and sync exist, so statusJson reports ready with counts
    // from the live table.
    loaded_ = success();
  } else {
    loaded_ = Status(loaded.failure());
  }
  // Pages already loaded hear it now; later ones hear it in pageLoadChanged.
  emitToViews(loaded_->ok() ? "ready" : "load_failed", statusJson());
}

// The sync part gets a connection of its own to the progress file, so that a pass never
// waits behind the shell's writes (nor they behind the network).
void Application::startSync(Result<store::ProgressStore> progress) {
  // Without its own connection sync stays off and sync_ stays null, while the shell runs on.
  if (!progress) {
    g_warning("sync cannot open the progress store: %s", progress.error().c_str());
    return;
  }
  sync_ = std::make_unique<app::SyncAccount>(
      shell_->words(), shell_->table(),
      app::SyncServices{std::move(*progress), std::string(sync::CREDENTIAL_SERVICE), config_.syncEndpoint,
                        config_.accountEndpoint, http_, {}, mailRecipient(config_)},
      syncWorker_.poster(),
      [this](const app::SyncStatus& status) { emitToViews(app::SYNC_STATUS_EVENT, app::syncStatusJson(status)); });
  sync_->startUp([] {});
}

std::string Application::statusJson() const {
  JsonWriter json;
  json.beginObject();
  // Three shapes: {"state":"loading"} before a load finishes, "ready" with word and state counts,
  // or "failed" with the error message, plus the store's cause and path for a storage failure.
  if (!loaded_) {
    json.key("state").value("loading");
  } else if (shell_) {
    json.key("state").value("ready");
    json.key("words").value(static_cast<std::int64_t>(shell_->words().all().size()));
    json.key("states").value(static_cast<std::int64_t>(shell_->table().states().size()));
  } else {
    const Error& failure = loaded_->failure();
    json.key("state").value("failed").key("error").value(failure.message);
    if (failure.kind == ErrorKind::storage) {
      json.key("store").beginObject();
      json.key("cause").value(store::storeCauseName(store::storeCauseOf(failure)));
      json.key("path").value(progressFile_.string());
      json.endObject();
    }
  }
  return json.endObject().take();
}

Status Application::relaunch(const std::filesystem::path& executable) {
  // The same arguments as this start (--automation included), read back from the kernel.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  // The file holds the arguments separated by NULs, as "tesmel\0--automation\0"; the split gives
  // "tesmel" and "--automation", and the final NUL ends the loop.
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  // An empty read still leaves a program name for argv[0].
  if (arguments.empty()) arguments.emplace_back("tesmel");
  std::vector<char*> argv;
  // argv points into the strings in arguments, which outlive the execv call.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Nothing that was graded is lost to the restart: the new version starts once every grade
  // is stored, or not at all (it is installed, and starts at the next launch).
  if (const int unsaved = finishWrites(); unsaved > 0) {
    // With grades still waiting, the process is not replaced and the learner is told how many.
    return Error::learner(ErrorKind::storage, "保存されていない採点が " + std::to_string(unsaved) +
                                                  " 件あるため、新しい版を起動しませんでした。保存できてから Tesmel "
                                                  "を起動し直してください。");
  }
  ::execv(executable.c_str(), argv.data());
  // execv returns only on failure, with errno saying why.
  return Error::learner(ErrorKind::internal,
                        "新しい版を起動できませんでした（" + std::string(std::strerror(errno)) + "）");
}

void Application::reload(std::function<void()> done) {
  // Clearing loaded_ makes statusJson report loading and the recovery commands answer busy until
  // the new load is in.
  loaded_.reset();
  // The load runs on the store worker, and engineLoaded runs with its result before done is
  // called.
  storeWorker_.run<Result<LoadedEngine>>([] { return loadEngine(AssetTable(embeddedAssets()), userDataFolder()); },
                                         [this, done = std::move(done)](Result<LoadedEngine> loaded) {
                                           engineLoaded(std::move(loaded));
                                           done();
                                         });
}

StoreRecovery Application::storeRecovery() {
  // Only while the store has failed to open: before that, and once it is open, there is
  // nothing to recover.
  auto failedCause = [this]() -> std::optional<store::StoreCause> {
    // Gives a cause only while the last load finished with a storage failure.
    if (!loaded_ || loaded_->ok() || loaded_->failure().kind != ErrorKind::storage) return std::nullopt;
    return store::storeCauseOf(loaded_->failure());
  };
  return StoreRecovery{
      [this](Reply reply) {
        // Retry answers busy while loading; with the store already open it returns just the
        // current status; otherwise it reloads and answers with the new status.
        if (!loaded_) return reply(Error::busy("progress_store_retry: still loading"));
        if (shell_) return reply(statusJson());
        reload([this, reply = std::move(reply)] { reply(statusJson()); });
      },
      [this, failedCause](Reply reply) {
        if (!loaded_) return reply(Error::busy("progress_store_move_aside: still loading"));
        auto cause = failedCause();
        // Moving aside is allowed only for a store that is damaged or foreign; any other state is
        // a conflict.
        if (!cause || (*cause != store::StoreCause::damaged && *cause != store::StoreCause::foreign)) {
          return reply(Error{"progress_store_move_aside: the progress store is not damaged or foreign",
                             ErrorKind::conflict});
        }
        const std::string label(store::storeCauseName(*cause));
        // The file is moved on the store worker, labelled with the cause's name and the current
        // time, and on success the engine loads again.
        storeWorker_.run<Result<std::filesystem::path>>(
            [file = progressFile_, label] { return store::moveAside(file, label, std::time(nullptr)); },
            [this, reply = std::move(reply)](Result<std::filesystem::path> moved) {
              if (!moved) return reply(moved.failure());
              reload([this, reply, movedTo = moved->string()] {
                // The answer is {"movedTo":"<path>","status":{...}}, with the status read after
                // the reload.
                reply("{\"movedTo\":" + JsonWriter().value(movedTo).take() + ",\"status\":" + statusJson() + "}");
              });
            });
      }};
}

void Application::emitToViews(std::string_view name, std::string_view payloadJson) {
  for (const View& entry : views_) {
    // Pages still loading miss the event.
    if (entry.loaded) Bridge::emit(entry.view, name, payloadJson);
  }
}

}  // namespace tesmel::host
