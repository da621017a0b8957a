// The start-up benchmark's anchor: a bare GTK window with a WebKitGTK web view showing a trivial page.
// Started with --automation, WebKitWebDriver drives its view as it drives the program's, so that both
// are measured the same way in the same run. Its web process paints as the program's does (on the CPU on
// a machine without a GPU); --webkit-default-painting leaves WebKit's own choice instead, for the figure
// beside a window that does not choose.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/drawing_policy.hpp"

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>anchor</title></head>"
    "<body><p>Hello</p></body></html>";
constexpr const char* kApplicationName = "startup-anchor";

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kApplicationName);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  bool webkit_default_painting = false;
  for (int i = 1; i < argc; ++i) {
    automation = automation || std::string_view(argv[i]) == "--automation";
    webkit_default_painting = webkit_default_painting || std::string_view(argv[i]) == "--webkit-default-painting";
  }
  if (!webkit_default_painting) vantrel::shell::choose_web_painting();
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_automation_allowed(context, automation ? TRUE : FALSE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  if (automation) g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, kPage, nullptr);
  gtk_main();
  g_object_unref(context);
  return 0;
}
