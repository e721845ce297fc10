#include "host/application.h"

#include <algorithm>
#include <chrono>

#include "engine/app/shell_commands.h"
#include "engine/app/sync_commands.h"
#include "engine/core/json_writer.h"
#include "engine/sync/key_vault.h"
#include "host/asset_scheme.h"
#include "host/window.h"

namespace tesmel::host {

Application::Application(HostConfig config, bool automation, std::future<Result<LoadedEngine>> loading)
    : config_(std::move(config)),
      automation_(automation),
      assets_(embeddedAssets()),
      credentials_(std::string(sync::CREDENTIAL_SERVICE)),
      bridge_(commands_),
      http_(httpClientFor(config_)) {
  startEngine(std::move(loading));
  addApplicationCommands(
      commands_, config_.version, credentials_, worker_, [this] { return statusJson(); },
      [this] { return shell_.get(); }, [this] { return sync_.get(); });

  context_ = webkit_web_context_get_default();
  // One document for the life of the process: no page or back-forward caches to keep.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registerAssetScheme(context_, assets_);
  contentManager_ = webkit_user_content_manager_new();
  bridge_.attach(contentManager_);
}

Application::~Application() {
  http_.stop();
  if (loader_.joinable()) loader_.join();
  g_object_unref(contentManager_);
}

WebKitWebView* Application::openWindow(bool controlledByAutomation) {
  WebKitWebView* view = createWebView(context_, contentManager_, controlledByAutomation);
  views_.push_back({view, false});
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
  openMainWindow(view);
  if (!appearance_) appearance_.emplace();
  return view;
}

// A page hears about the engine exactly once: when the engine is in, if the page has
// loaded; otherwise when the page has loaded.
void Application::pageLoadChanged(WebKitWebView* view, WebKitLoadEvent event) {
  auto entry = std::find_if(views_.begin(), views_.end(), [view](const View& known) { return known.view == view; });
  if (entry == views_.end()) return;
  entry->loaded = event == WEBKIT_LOAD_FINISHED;
  if (!entry->loaded) return;
  g_debug("page loaded at %lld ms since the epoch", epochMilliseconds());
  if (loaded_) Bridge::emit(view, loaded_->ok() ? "ready" : "load_failed", statusJson());
}

void Application::run() {
  g_debug("started at %lld ms since the epoch", epochMilliseconds());
  if (automation_) {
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
  } else {
    openWindow(false);
  }
  gtk_main();
}

void Application::startEngine(std::future<Result<LoadedEngine>> loading) {
  loader_ = std::thread([this, loading = std::move(loading)]() mutable {
    auto* loaded = new Result<LoadedEngine>(loading.get());
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto** parts = static_cast<void**>(data);
          auto* self = static_cast<Application*>(parts[0]);
          auto* result = static_cast<Result<LoadedEngine>*>(parts[1]);
          self->engineLoaded(std::move(*result));
          delete result;
          delete[] parts;
          return G_SOURCE_REMOVE;
        },
        new void*[2]{this, loaded}, nullptr);
  });
}

void Application::engineLoaded(Result<LoadedEngine> loaded) {
  if (loaded) {
    g_debug("ready at %lld ms since the epoch: %zu words, %zu stored states", epochMilliseconds(),
            loaded->words.all().size(), loaded->states.size());
  } else {
    g_warning("the dictionary or the progress could not be loaded: %s", loaded.error().c_str());
  }
  if (loaded) {
    LoadedEngine& engine = *loaded;
    auto syncProgress = engine.progress.anotherConnection();
    shell_ = std::make_unique<app::Shell>(
        std::move(engine.words), std::move(engine.progress), std::move(engine.states), postTo(storeWorker_),
        [this](std::string_view message) {
          emitToViews(app::SAVE_ERROR_EVENT, JsonWriter().beginObject().key("message").value(message).endObject().take());
        },
        [] { return std::chrono::system_clock::now(); });
    shell_->setRelationsSource([this] { return loadRelations(assets_); });
    startSync(std::move(syncProgress));
    loaded_ = success();
  } else {
    loaded_ = Status(Error{loaded.error()});
  }
  emitToViews(loaded_->ok() ? "ready" : "load_failed", statusJson());
}

// The sync part gets a connection of its own to the progress file, so that a pass never
// waits behind the shell's writes (nor they behind the network).
void Application::startSync(Result<store::ProgressStore> progress) {
  if (!progress) {
    g_warning("sync cannot open the progress store: %s", progress.error().c_str());
    return;
  }
  sync_ = std::make_unique<app::SyncAccount>(
      *shell_,
      app::SyncServices{std::move(*progress), std::string(sync::CREDENTIAL_SERVICE), config_.syncEndpoint,
                        config_.accountEndpoint, http_},
      postTo(syncWorker_),
      [this](const app::SyncStatus& status) { emitToViews(app::SYNC_STATUS_EVENT, app::syncStatusJson(status)); });
  sync_->startUp([] {});
}

std::string Application::statusJson() const {
  JsonWriter json;
  json.beginObject();
  if (!loaded_) {
    json.key("state").value("loading");
  } else if (shell_) {
    json.key("state").value("ready");
    json.key("words").value(static_cast<std::int64_t>(shell_->words().all().size()));
    json.key("states").value(static_cast<std::int64_t>(shell_->states().size()));
  } else {
    json.key("state").value("failed").key("error").value(loaded_->error());
  }
  return json.endObject().take();
}

void Application::emitToViews(std::string_view name, std::string_view payloadJson) {
  for (const View& entry : views_) {
    if (entry.loaded) Bridge::emit(entry.view, name, payloadJson);
  }
}

}  // namespace tesmel::host
