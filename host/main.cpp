// tesmel: the desktop application. Arguments: --automation, for end-to-end tests, and
// --version, which prints the version and exits (the per-user installer reads it).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <optional>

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
    application->engineLoaded(std::move(loaded));
  });
  g_set_prgname("tesmel");
  g_set_application_name("Tesmel");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "tesmel: the application failed while running: cannot open the display\n");
    return 1;
  }
  application.emplace(std::move(*config), automation);
  application->run();
  return 0;
}
