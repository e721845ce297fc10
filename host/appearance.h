// The desktop's light or dark appearance, passed on to the web view: the page's
// `prefers-color-scheme` follows it, and changes at once when the desktop switches.
#pragma once

#include <gio/gio.h>

namespace tesmel::host {

// Follows the desktop's colour-scheme preference (org.gnome.desktop.interface
// color-scheme) for as long as the object lives. Without that setting on the system the
// appearance is left to the GTK theme.
class DesktopAppearance {
 public:
  DesktopAppearance();
  ~DesktopAppearance();
  DesktopAppearance(const DesktopAppearance&) = delete;
  DesktopAppearance& operator=(const DesktopAppearance&) = delete;

 private:
  GSettings* settings_ = nullptr;
};

}  // namespace tesmel::host
