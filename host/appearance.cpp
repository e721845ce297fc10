#include "host/appearance.h"

#include <gtk/gtk.h>

#include <cstring>

namespace tesmel::host {
namespace {

constexpr const char* SCHEMA = "org.gnome.desktop.interface";
constexpr const char* KEY = "color-scheme";

// The web view takes its appearance from the application's dark-theme preference.
// Setting it reloads the whole GTK theme (tens of milliseconds at start), so an
// unchanged preference is left alone.
void apply(GSettings* settings) {
  gchar* scheme = g_settings_get_string(settings, KEY);
  const gboolean dark = std::strcmp(scheme, "prefer-dark") == 0;
  g_free(scheme);
  GtkSettings* gtk = gtk_settings_get_default();
  gboolean current = FALSE;
  g_object_get(gtk, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (current != dark) g_object_set(gtk, "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace

DesktopAppearance::DesktopAppearance() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, SCHEMA, TRUE) : nullptr;
  if (!schema) return;
  const bool known = g_settings_schema_has_key(schema, KEY);
  g_settings_schema_unref(schema);
  if (!known) return;
  settings_ = g_settings_new(SCHEMA);
  g_signal_connect(settings_, "changed::color-scheme",
                   G_CALLBACK(+[](GSettings* changed, const gchar*, gpointer) { apply(changed); }), nullptr);
  apply(settings_);
}

DesktopAppearance::~DesktopAppearance() {
  if (settings_) g_object_unref(settings_);
}

}  // namespace tesmel::host
