// The one window: title "Tesmel", inner size 1000 × 780 at start and never below
// 640 × 520, placed by the platform. No menu bar; Ctrl+Q quits and Ctrl+W closes the
// window (both after the window's "delete-event", so they can be refused), and closing it
// ends the application. Editing shortcuts are the web view's own.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tesmel::host {

inline constexpr int START_WIDTH = 1000;
inline constexpr int START_HEIGHT = 780;
inline constexpr int MINIMUM_WIDTH = 640;
inline constexpr int MINIMUM_HEIGHT = 520;

// Chooses how the learner's window is drawn: without GPU compositing, with no GL set-up
// in GTK and no GPU looked up by WebKit. It sets the process environment, so it runs first in main, before any
// thread starts and before GTK does; values already in the environment win. Views
// created for WebDriver (`automation`) keep the defaults.
void chooseDrawing(bool automation);

// A web view that can reach only the application's own origin: navigation elsewhere,
// new windows and every permission request (camera, location, notifications, ...) are
// refused. `automation` marks a view created for WebDriver.
WebKitWebView* createWebView(WebKitWebContext* context, WebKitUserContentManager* manager, bool automation);

// Opens the window "main" of `application` around `view` and shows it; the application
// ends when the window is destroyed.
GtkWidget* openMainWindow(GtkApplication* application, WebKitWebView* view);

}  // namespace tesmel::host
