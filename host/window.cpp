#include "host/window.h"

#include <cstdlib>
#include <cstring>

#include "host/asset_scheme.h"

namespace tesmel::host {
namespace {

bool isOwnUri(const char* uri) {
  std::size_t length = std::strlen(ASSET_SCHEME);
  return uri && std::strncmp(uri, ASSET_SCHEME, length) == 0 && uri[length] == ':';
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (isOwnUri(uri)) return FALSE;  // the default: use it
    g_debug("navigation to %s refused", uri ? uri : "(none)");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

void onViewClose(WebKitWebView* view, gpointer) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(window)) gtk_widget_destroy(window);
}

gboolean closeWindow(GtkAccelGroup*, GObject* window, guint, GdkModifierType, gpointer) {
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

}  // namespace

void chooseDrawing(bool automation) {
  // A WebDriver screenshot waits for a presentation update that WebKit 2.50 never reports
  // without compositing, so views made for WebDriver keep it.
  if (automation) return;
  // Drawn without GPU compositing, the web process keeps no layer buffers (about 100 MB
  // less) and paints sooner. Saying so for the whole process, rather than per view, also
  // spares WebKit its GL checks before the web process starts; and GTK, which draws
  // nothing with GL here, then skips its GLX set-up. Together about 80 ms of start-up.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  setenv("GDK_GL", "disable", 0);
  // With nothing composited no GPU buffers pass to the web process, so the DMA-BUF
  // renderer goes too, and WebKit needs no GPU device. Naming one (a path that is none)
  // spares it opening an EGL display in this process only to ask which GPU it is: Mesa
  // and LLVM, about 20 MB and 50 ms of the main loop.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", 0);
}

WebKitWebView* createWebView(WebKitWebContext* context, WebKitUserContentManager* manager, bool automation) {
  // A review speaks each new word without a click, so media may start without a gesture.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            manager, "is-controlled-by-automation", automation, "website-policies",
                                            policies, nullptr));
  g_object_unref(policies);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(onViewClose), nullptr);
  return view;
}

GtkWidget* openMainWindow(GtkApplication* application, WebKitWebView* view) {
  GtkWidget* window = gtk_application_window_new(application);
  gtk_widget_set_name(window, "main");
  gtk_window_set_role(GTK_WINDOW(window), "main");
  gtk_window_set_title(GTK_WINDOW(window), "Tesmel");
  gtk_window_set_default_size(GTK_WINDOW(window), START_WIDTH, START_HEIGHT);
  // The minimum belongs to the content, so the window can never be smaller than it.
  gtk_widget_set_size_request(GTK_WIDGET(view), MINIMUM_WIDTH, MINIMUM_HEIGHT);

  GtkAccelGroup* accelerators = gtk_accel_group_new();
  // One window: quitting is closing it, so both ask the same question first.
  gtk_accel_group_connect(accelerators, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE,
                          g_cclosure_new(G_CALLBACK(closeWindow), nullptr, nullptr));
  gtk_accel_group_connect(accelerators, GDK_KEY_w, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE,
                          g_cclosure_new(G_CALLBACK(closeWindow), nullptr, nullptr));
  gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
  g_object_unref(accelerators);

  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer app) { g_application_quit(G_APPLICATION(app)); }),
                   application);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return window;
}

}  // namespace tesmel::host
