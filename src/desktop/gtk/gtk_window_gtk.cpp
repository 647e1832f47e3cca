#include "desktop/gtk/gtk_window.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "desktop/gtk/gtk_dialogs.hpp"
#include "desktop/gtk/window_icon.hpp"

namespace ondaria {
namespace {

GdkPixbuf* window_icon() {
  return gdk_pixbuf_new_from_data(const_cast<guchar*>(window_icon_rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, window_icon_size,
                                  window_icon_size, window_icon_size * 4, nullptr, nullptr);
}

// The program ends there and then: nothing else is waited for, and no static
// destructor runs under a thread still at work.
[[noreturn]] void end_process() {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}

void end_on_destroy(GtkWidget*, gpointer) { end_process(); }

struct Closing {
  CloseGuard guard;
  GtkWidget* window = nullptr;
  GtkWidget* question = nullptr;  // the question on screen, if any
  guint watch = 0;                // looks for the job's end while it is
};

// How often the open question looks whether the job has ended.
constexpr guint kJobEndCheckMs = 200;

// Hides the window at once; the process ends once the guard's wind-down has
// returned, off the GTK thread so the loop keeps serving meanwhile.
void close_now(Closing& closing) {
  gtk_widget_hide(closing.window);
  std::thread([wind_down = closing.guard.wind_down] {
    if (wind_down) wind_down();
    end_process();
  }).detach();
}

void stop_watching(Closing& closing) {
  if (closing.watch) g_source_remove(closing.watch);
  closing.watch = 0;
}

// The job ended while the question was open: there is nothing left to ask
// about, so the question goes and the window closes, as the user asked.
gboolean on_job_end_check(gpointer data) {
  auto& closing = *static_cast<Closing*>(data);
  if (!closing.question || closing.guard.busy()) return G_SOURCE_CONTINUE;
  closing.watch = 0;
  gtk_widget_destroy(std::exchange(closing.question, nullptr));
  close_now(closing);
  return G_SOURCE_REMOVE;
}

// With nothing busy the window closes as it always did. Otherwise the user is
// asked first; "Cerrar" hides the window at once and the process ends when
// the guard's wind-down has returned.
gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  auto& closing = *static_cast<Closing*>(data);
  if (closing.question) {
    gtk_window_present(GTK_WINDOW(closing.question));
    return TRUE;
  }
  if (!closing.guard.busy || !closing.guard.busy()) return FALSE;
  closing.window = window;
  closing.question = ask_close_while_busy(GTK_WINDOW(window), [&closing](bool close) {
    closing.question = nullptr;
    stop_watching(closing);
    if (close) close_now(closing);
  });
  closing.watch = g_timeout_add(kJobEndCheckMs, on_job_end_check, &closing);
  return TRUE;
}

// Zoom stays at 100% whatever asks for it (keys, wheel, gestures).
void keep_zoom(GObject* view, GParamSpec*, gpointer) {
  auto* web_view = WEBKIT_WEB_VIEW(view);
  if (webkit_web_view_get_zoom_level(web_view) != 1.0) webkit_web_view_set_zoom_level(web_view, 1.0);
}

gboolean swallow_ctrl_wheel(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) != 0;
}

bool same_origin(const char* uri, const std::string& origin) {
  return std::strncmp(uri, origin.c_str(), origin.size()) == 0;
}

// Pages outside the app (the product's web site) open in the user's browser;
// the window itself only ever shows the app's page. Other schemes are not
// handed on, so a link cannot start an arbitrary handler.
void open_outside(const char* uri) {
  if (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://"))
    g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer origin_data) {
  const std::string& origin = *static_cast<const std::string*>(origin_data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* navigation = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && same_origin(uri, origin)) return FALSE;
  open_outside(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The page is granted nothing beyond its own calls: no camera, location,
// notifications and the like.
gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// The web process gives back what a big job's lines left behind: past
// kStrictMB of its own memory it collects and returns freed pages to the
// system, checked every few seconds. Without it the memory a 100,000-line
// job had used stayed with the process for good.
WebKitMemoryPressureSettings* web_process_memory_settings() {
  constexpr unsigned kStrictMB = 100;
  constexpr double kStrict = 0.5;
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, static_cast<unsigned>(kStrictMB / kStrict));
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrict);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.4);
  // Never ended for its size: the page is the program.
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, 5);
  return settings;
}

}  // namespace

Result<GtkWindow*> open_main_window(const std::string& page_url, CloseGuard guard) {
  // Nothing is kept between runs: no cookies, storage or cache on disk.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitMemoryPressureSettings* pressure = web_process_memory_settings();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  if (!context) return fail(plain_error("no se pudo crear el contexto de la vista web"));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_object_unref(context);
  if (!view) return fail(plain_error("no se pudo crear la vista web"));
  // The page is drawn without compositing layers. With them the web process
  // held about 150 MB more at rest (the cards' layers, drawn by the GL
  // rasteriser where no GPU is at hand), and a 100,000-file copy shown in the
  // window took twice as long for the drawing it competed with. The cards'
  // backdrop blur needs layers; over this page's background it changed no
  // pixel by more than 1 in 255.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The origin of the page, "http://127.0.0.1:PORT/"; lives as long as the view.
  const auto origin_end = page_url.find('/', page_url.find("//") + 2);
  auto* origin = new std::string(page_url.substr(0, origin_end == std::string::npos ? page_url.size() : origin_end + 1));
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(decide_policy), origin,
                        +[](gpointer p, GClosure*) { delete static_cast<std::string*>(p); }, GConnectFlags(0));
  g_signal_connect(view, "permission-request", G_CALLBACK(deny_permission), nullptr);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(keep_zoom), nullptr);
  g_signal_connect(view, "scroll-event", G_CALLBACK(swallow_ctrl_wheel), nullptr);
  // Files dropped on the window are not handed to the page (which would
  // otherwise navigate to them): the view accepts no drop at all.
  gtk_drag_dest_unset(view);
  // The minimum is the view's, so it applies to the inner size.
  gtk_widget_set_size_request(view, kWindowMinWidth, kWindowMinHeight);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return fail(plain_error("no se pudo crear la ventana"));
  gtk_window_set_title(GTK_WINDOW(window), kWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  if (GdkPixbuf* icon = window_icon()) {
    gtk_window_set_default_icon(icon);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  // Lives as long as the window, which is the rest of the process.
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), new Closing{std::move(guard)});
  g_signal_connect(window, "destroy", G_CALLBACK(end_on_destroy), nullptr);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_url.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  return GTK_WINDOW(window);
}

}  // namespace ondaria
