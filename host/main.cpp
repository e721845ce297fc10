// tesmel: the desktop application. Arguments: --automation, for end-to-end tests, and
// --version, which prints the version and exits (the per-user installer reads it).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "host/application.h"
#include "host/build_settings.h"
#include "host/config.h"
#include "host/engine_start.h"
#include "host/window.h"
#include "engine/platform/worker.h"

int main(int argc, char** argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      automation = true;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tesmel %.*s\n", static_cast<int>(tesmel::host::build::VERSION.size()),
                  tesmel::host::build::VERSION.data());
      return 0;
    } else {
      std::fprintf(stderr, "tesmel: unknown argument \"%s\" (the options are --automation and --version)\n", argv[i]);
      return 2;
    }
  }
  tesmel::host::chooseDrawing(automation);
  auto config = tesmel::host::buildConfig(automation);
  if (!config) {
    std::fprintf(stderr, "tesmel: %s\n", config.error().c_str());
    return 101;
  }
  // The dictionary and the progress need no window: they load while the window system
  // starts. The result reaches the application on the main loop, which turns only in run().
  std::optional<tesmel::host::Application> application;
  tesmel::platform::Worker loader;
  tesmel::host::startLoadingEngine(loader, [&application](tesmel::Result<tesmel::host::LoadedEngine> loaded) {
    if (application) application->engineLoaded(std::move(loaded));  // none in a second launch
  });
  g_set_prgname("tesmel");
  g_set_application_name("Tesmel");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "tesmel: the application failed while running: cannot open the display\n");
    return 1;
  }
  // One instance per desktop session: a second launch hands over to the first, which raises
  // its window, and ends. (Without a session bus each launch runs alone; the progress
  // store's lock then keeps a second one off the same profile.)
  GtkApplication* gtkApplication = gtk_application_new(std::string(tesmel::host::IDENTIFIER).c_str(),
                                                       G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(gtkApplication), nullptr, &error)) {
    std::fprintf(stderr, "tesmel: the application failed while running: %s\n", error->message);
    g_error_free(error);
    g_object_unref(gtkApplication);
    return 1;
  }
  if (g_application_get_is_remote(G_APPLICATION(gtkApplication))) {
    const int status = g_application_run(G_APPLICATION(gtkApplication), 0, nullptr);  // activates the first
    g_object_unref(gtkApplication);
    return status;
  }
  application.emplace(gtkApplication, std::move(*config), automation);
  application->run();
  application.reset();
  g_object_unref(gtkApplication);
  return 0;
}
