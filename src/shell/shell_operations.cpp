/*
 * Registers the shell's built-in commands (app version, page event subscriptions, window actions,
 * zoom and the file dialog) in a CommandRegistry against one MainWindow. Each handler answers
 * through the call's responder. on_window and later_on_window check that gtk_window is still
 * non-null before acting. text_arg and the zoom handler reject bad arguments themselves.
 * open_dialog answers only when the native dialog sends its response. Every command is added as
 * Inline, so it runs on the main thread during the dispatch.
 */
#include "shell/shell_operations.hpp"

#include <cmath>

#include "shell/bridge_protocol.hpp"
#include "shell/main_thread.hpp"

namespace vantrel::shell {

namespace {

// Takes the text after the first '|', so plugin:window|close gives close; a name without a bar is
// kept whole. Used to name the operation in argument errors.
std::string operation_of(std::string_view name) {
  const auto bar = name.find('|');
  return std::string(bar == std::string_view::npos ? name : name.substr(bar + 1));
}

// Reads a required text argument; answers the argument error itself when it is missing.
std::optional<std::string> text_arg(const CommandCall& call, std::string_view key) {
  // find is called only on an object, because args may hold any JSON value.
  const auto it = call.args.is_object() ? call.args.find(key) : call.args.end();
  if (!call.args.is_object() || it == call.args.end()) {
    // On nullopt the caller must simply return, because the call has already been rejected.
    call.responder.reject(missing_key_text(key, operation_of(call.name)));
    return std::nullopt;
  }
  if (!it->is_string()) {
    call.responder.reject(invalid_args_text(key, operation_of(call.name), "invalid type: expected a string"));
    return std::nullopt;
  }
  return it->get<std::string>();
}

using WindowAction = std::function<Json(MainWindow&, GtkWindow*)>;

// The handler holds the window by reference and reads gtk_window on each call, so a destroyed
// window is rejected with kNoWindow instead of acted on.
CommandHandler on_window(MainWindow& window, WindowAction action) {
  return [&window, action = std::move(action)](CommandCall call) {
    GtkWindow* gtk = window.gtk_window();
    if (gtk == nullptr) {
      call.responder.reject(kNoWindow);
      return;
    }
    call.responder.resolve(action(window, gtk));
  };
}

// Closing or destroying from inside the page's own message would pull the web view out from under
// the call; it happens on the next turn of the loop, after the answer has gone out.
CommandHandler later_on_window(MainWindow& window, std::function<void(MainWindow&, GtkWindow*)> action) {
  return [&window, action = std::move(action)](CommandCall call) {
    if (window.gtk_window() == nullptr) {
      call.responder.reject(kNoWindow);
      return;
    }
    // The answer goes out before the action is queued. The posted work checks gtk_window again
    // because the window may be destroyed in between.
    call.responder.resolve(nullptr);
    post_to_main([&window, action] {
      if (GtkWindow* gtk = window.gtk_window()) action(window, gtk);
    });
  };
}

void toggle_maximize(GtkWindow* gtk) {
  if (gtk_window_is_maximized(gtk)) {
    gtk_window_unmaximize(gtk);
  } else {
    gtk_window_maximize(gtk);
  }
}

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // data is the heap copy of the Responder attached in open_dialog.
  const auto& responder = *static_cast<Responder*>(data);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // Cancel, closing the dialog, or any response other than accept resolves to null.
  if (response != GTK_RESPONSE_ACCEPT) {
    responder.resolve(nullptr);
  } else if (gtk_file_chooser_get_select_multiple(chooser)) {
    Json paths = Json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = files; item != nullptr; item = item->next) {
      paths.push_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(files, g_free);
    responder.resolve(std::move(paths));
  } else {
    char* file = gtk_file_chooser_get_filename(chooser);
    responder.resolve(file != nullptr ? Json(file) : Json(nullptr));
    g_free(file);
  }
  // Releases the reference taken by gtk_file_chooser_native_new. Once the dialog is finalised, its
  // handler's destroy notify, free_responder, deletes the Responder copy.
  g_object_unref(dialog);
}

void free_responder(gpointer data, GClosure*) { delete static_cast<Responder*>(data); }

void open_dialog(MainWindow& window, CommandCall call) {
  GtkWindow* parent = window.gtk_window();
  if (parent == nullptr) {
    call.responder.reject(kNoWindow);
    return;
  }
  // options is optional; anything but an object is treated as empty. flag and text below read a
  // value of the wrong type as false or empty.
  const Args options = call.args.is_object() && call.args.contains("options") && call.args["options"].is_object()
                           ? call.args["options"]
                           : Args::object();
  const auto flag = [&](const char* key) {
    const auto it = options.find(key);
    return it != options.end() && it->is_boolean() && it->get<bool>();
  };
  const auto text = [&](const char* key) {
    const auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const bool directory = flag("directory");
  const std::string title = text("title");
  // An empty title passes nullptr to get the dialog's default. The two null labels leave the
  // button labels to the toolkit.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), parent,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), flag("multiple") ? TRUE : FALSE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  if (const auto start = text("defaultPath"); !start.empty()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
  }
  // The Responder is copied to the heap because the call ends before the user answers. The copy
  // lives as long as the signal connection.
  g_signal_connect_data(chooser, "response", G_CALLBACK(on_dialog_response), new Responder(call.responder),
                        free_responder, GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Every shell operation answers on the main thread while the dispatch runs (the folder dialog answers
// when it closes).
void add_inline(CommandRegistry& registry, std::string name, CommandHandler handler) {
  registry.add(CommandRow{std::move(name), CommandRuns::Inline, std::move(handler)});
}

}  // namespace

void add_shell_operations(CommandRegistry& registry, MainWindow& window, const AppIdentity& identity) {
  add_inline(registry, "plugin:app|version",
               [version = identity.version](CommandCall call) { call.responder.resolve(version); });

  // One lambda serves both commands; listening selects subscribe or unsubscribe in page_listens.
  for (const bool listening : {true, false}) {
    add_inline(registry, listening ? "plugin:event|listen" : "plugin:event|unlisten",
                 [&window, listening](CommandCall call) {
                   if (auto event = text_arg(call, "event")) {
                     if (auto done = window.page_listens(*event, listening); !done) {
                       call.responder.reject(done.error());
                     } else {
                       call.responder.resolve(nullptr);
                     }
                   }
                 });
  }

  add_inline(registry, "plugin:window|minimize", on_window(window, [](MainWindow&, GtkWindow* w) {
                 gtk_window_iconify(w);
                 return Json(nullptr);
               }));
  add_inline(registry, "plugin:window|toggle_maximize", on_window(window, [](MainWindow&, GtkWindow* w) {
                 toggle_maximize(w);
                 return Json(nullptr);
               }));
  add_inline(registry, "plugin:window|internal_toggle_maximize", on_window(window, [](MainWindow&, GtkWindow* w) {
                 // Skipped on a non-resizable window, so the internal toggle does nothing there.
                 if (gtk_window_get_resizable(w)) toggle_maximize(w);
                 return Json(nullptr);
               }));
  add_inline(registry, "plugin:window|hide", on_window(window, [](MainWindow&, GtkWindow* w) {
                 gtk_widget_hide(GTK_WIDGET(w));
                 return Json(nullptr);
               }));
  add_inline(registry, "plugin:window|show", on_window(window, [](MainWindow&, GtkWindow* w) {
                 gtk_widget_show(GTK_WIDGET(w));
                 return Json(nullptr);
               }));
  add_inline(registry, "plugin:window|is_decorated", on_window(window, [](MainWindow&, GtkWindow* w) {
                 return Json(gtk_window_get_decorated(w) != FALSE);
               }));
  add_inline(registry, "plugin:window|is_maximized", on_window(window, [](MainWindow&, GtkWindow* w) {
                 return Json(gtk_window_is_maximized(w) != FALSE);
               }));
  add_inline(registry, "plugin:window|start_dragging", on_window(window, [](MainWindow& main, GtkWindow*) {
                 main.begin_move_drag();
                 return Json(nullptr);
               }));
  // close goes through gtk_window_close, so it behaves like a user's close request; destroy below
  // removes the window outright.
  add_inline(registry, "plugin:window|close",
               later_on_window(window, [](MainWindow&, GtkWindow* w) { gtk_window_close(w); }));
  add_inline(registry, "plugin:window|destroy",
               later_on_window(window, [](MainWindow& main, GtkWindow*) { main.destroy(); }));

  add_inline(registry, "plugin:webview|set_webview_zoom", [&window](CommandCall call) {
    const auto it = call.args.is_object() ? call.args.find("value") : call.args.end();
    if (!call.args.is_object() || it == call.args.end()) {
      call.responder.reject(missing_key_text("value", "set_webview_zoom"));
      return;
    }
    // Any JSON number that is finite and above zero is accepted, such as 2 or 1.5; 0, -1 and
    // non-numbers are rejected.
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() <= 0.0) {
      call.responder.reject(invalid_args_text("value", "set_webview_zoom", "expected a positive number"));
      return;
    }
    WebKitWebView* view = window.web_view();
    if (view == nullptr) {
      call.responder.reject(kNoWindow);
      return;
    }
    webkit_web_view_set_zoom_level(view, it->get<double>());
    call.responder.resolve(nullptr);
  });

  // The call is moved in because open_dialog may keep a copy of its responder beyond this
  // dispatch.
  add_inline(registry, "plugin:dialog|open", [&window](CommandCall call) { open_dialog(window, std::move(call)); });
}

}  // namespace vantrel::shell
