#include "host/appearance.h"

#include <gtk/gtk.h>

#include <cstring>

namespace tesmel::host {
namespace {

constexpr const char* SCHEMA = "org.gnome.desktop.interface";
constexpr const char* KEY = "color-scheme";

// The web view takes its appearance from the application's dark-theme preference.
void apply(GSettings* settings) {
  gchar* scheme = g_settings_get_string(settings, KEY);
  const gboolean dark = std::strcmp(scheme, "prefer-dark") == 0;
  g_free(scheme);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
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
