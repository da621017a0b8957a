/*
 * Builds and owns the main window: a GTK toplevel holding a WebKit view that loads the app's entry
 * page, with a bridge script and a script message handler through which the page calls commands.
 * MainWindow forwards to a shared Impl, and every signal connection carries only a weak reference
 * to it, so signals that arrive after teardown find nothing and do nothing. Page requests pass
 * check_bridge_message and then the command registry, and replies go back to WebKit on the main
 * thread; callers on other threads reach the window through run_on_main with a time limit, and
 * events reach the page through emit and emit_now. The font stacks style sheet is computed on
 * another thread while build creates the web context and the view.
 */
#include "shell/main_window.hpp"

#include <future>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/main_thread_check.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/asset_server.hpp"
#include "shell/bridge_message_checks.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/font_stacks.hpp"
#include "shell/frameless_drag.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/page_listeners.hpp"
#include "shell/window_focus.hpp"

namespace vantrel::shell {

namespace {

// The outer error (time-out or ended loop) wins; otherwise the body's own expected is returned as
// it is.
template <typename T>
std::expected<T, std::string> flatten(std::expected<std::expected<T, std::string>, std::string> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(*r);
}

// A script message's reply and the page context it answers into; released on the main thread.
struct PendingReply {
  Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
  GObjectPtr<JSCContext> context;

  // Both handles take references of their own, so the reply and its context stay usable after the
  // signal handler returns, until the posted answer runs.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
};

}  // namespace

// Held by shared_ptr so that signal data and posted work can hold weak references. context and
// commands are references, so the AppContext and CommandRegistry must outlive every use of the
// Impl. Every field except alive is used on the main thread only.
struct MainWindow::Impl : std::enable_shared_from_this<Impl> {
  Impl(const AppContext& c, const CommandRegistry& r, MainWindowHooks h)
      : context(c), commands(r), hooks(std::move(h)), run_key(new_bridge_key()) {}

  const AppContext& context;
  const CommandRegistry& commands;
  MainWindowHooks hooks;
  // Baked into the bridge script and compared by check_bridge_message against each incoming
  // message.
  std::string run_key;

  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<WebKitUserContentManager> content;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Atomic because exists() reads it from any thread.
  std::atomic<bool> alive{false};
  // Set by the destructor so that on_destroy clears the pointers but calls no hooks.
  bool tearing_down = false;

  PageListeners page_listeners;
  FramelessDrag drag;
  // Empty until the first configure event, so that event always reports both a move and a resize.
  std::optional<std::pair<int, int>> last_size;
  std::optional<std::pair<int, int>> last_position;
  // The document on show has reported its load; a new document reports its own.
  bool load_reported = false;

  // Signal data: a weak reference freed with the connection, so a late signal finds nothing.
  gpointer weak_data() { return new std::weak_ptr<Impl>(weak_from_this()); }
  // Runs when the connection is dropped, freeing the weak_ptr that weak_data allocated for it.
  static void free_weak_data(gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Impl>*>(data); }
  // An empty pointer once the Impl is gone.
  static std::shared_ptr<Impl> from(gpointer data) { return static_cast<std::weak_ptr<Impl>*>(data)->lock(); }

  template <typename Callback>
  void connect(gpointer instance, const char* signal, Callback callback) {
    // Each connection gets its own heap weak_ptr, freed together with the connection.
    g_signal_connect_data(instance, signal, G_CALLBACK(callback), weak_data(), free_weak_data,
                          GConnectFlags{});
  }

  // False before the view has a URI and after it has navigated away from the app origin; events
  // and bridge messages both depend on it.
  bool showing_app_page() const {
    if (view == nullptr) return false;
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && is_app_uri(uri);
  }

  void build();
  void add_font_stacks_style_sheet(const std::string& sheet);
  void emit_now(const std::string& name, const std::string& payload_text);
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
};

namespace {

// A fresh FontFamilyPresence per call, which reads the font configuration; this may run on a
// worker thread.
std::string font_stacks_sheet_text() {
  const FontFamilyPresence fonts;
  return installed_font_stacks_style_sheet([&fonts](std::string_view family) { return fonts.installed(family); });
}

// Read on a thread of its own, or here when no thread can be started.
std::future<std::string> read_font_stacks_sheet() {
  try {
    // std::async throws std::system_error when no thread can be started, which the fallback below
    // handles by reading synchronously.
    return std::async(std::launch::async, font_stacks_sheet_text);
  } catch (const std::system_error&) {
    std::promise<std::string> read_here;
    read_here.set_value(font_stacks_sheet_text());
    return read_here.get_future();
  }
}

// A default icon whose pixels do not match its size is left out rather than read past its end.
void set_default_icon(GtkWindow* window, const std::optional<RgbaImage>& icon) {
  // A 2×3 icon needs exactly 2·3·4 = 24 bytes; with 23 or 25 the window keeps no icon of its own.
  if (!icon || icon->width <= 0 || icon->height <= 0 ||
      icon->rgba.size() != static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height) * 4) {
    return;
  }
  // g_bytes_new copies the pixels and the pixbuf takes its own reference to the bytes, so both
  // local owners can release theirs when the function ends.
  GBytesPtr bytes(g_bytes_new(icon->rgba.data(), icon->rgba.size()));
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon->width,
                                                         icon->height, icon->width * 4));
  gtk_window_set_icon(window, pixbuf.get());
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  // With the window gone the message is still answered, with the kNoWindow error.
  if (auto impl = MainWindow::Impl::from(data)) {
    impl->handle_message(value, reply);
  } else {
    webkit_script_message_reply_return_error_message(reply, kNoWindow);
  }
  // TRUE tells WebKit that the reply is answered here, now or later.
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto impl = MainWindow::Impl::from(data);
  if (!impl) return;
  // A new document must register its own listeners and report its own load.
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
    impl->page_listeners.clear();
    impl->load_reported = false;
  }
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto impl = MainWindow::Impl::from(data);
  if (!impl) return FALSE;
  // The hook hears every close request, also one that the page then takes over.
  if (impl->hooks.on_window_event) impl->hooks.on_window_event(WindowEvent::CloseRequested);
  // Only an app page that has registered for the event decides; TRUE stops the window's default
  // destruction.
  if (impl->page_listeners.listens(kCloseRequestedEvent) && impl->showing_app_page()) {
    impl->emit_now(std::string(kCloseRequestedEvent), "{}");
    return TRUE;
  }
  return FALSE;
}

// The page (window.close(), or an automation session ending) closes its own view: that is a close
// request like the title bar's, so a page listening for it decides and the exit path runs.
void on_view_close(WebKitWebView*, gpointer data) {
  auto impl = MainWindow::Impl::from(data);
  if (!impl) return;
  // The close happens on a later main-loop turn, after this handler has returned; gtk_window_close
  // sends a delete-event that on_delete_event handles like a close from the title bar.
  post_to_main([weak = impl->weak_from_this()] {
    auto locked = weak.lock();
    if (locked && locked->window != nullptr) gtk_window_close(GTK_WINDOW(locked->window));
  });
}

void on_destroy(GtkWidget*, gpointer data) {
  auto impl = MainWindow::Impl::from(data);
  if (!impl) return;
  // Cleared first, so that with_window and the accessors see no window from here on.
  impl->window = nullptr;
  impl->view = nullptr;
  impl->alive = false;
  // The destructor's own destroy notifies no hooks.
  if (impl->tearing_down) return;
  if (impl->hooks.on_window_event) impl->hooks.on_window_event(WindowEvent::Destroyed);
  if (impl->hooks.on_destroyed) impl->hooks.on_destroyed();
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto impl = MainWindow::Impl::from(data);
  if (!impl) return FALSE;
  // Event sizes are in logical units and the page gets device pixels: 800×600 at scale 2 is sent
  // as width 1600, height 1200.
  const std::pair size{event->width, event->height};
  const std::pair position{event->x, event->y};
  // Each is reported only on change, as configure events often repeat the same values.
  if (impl->last_position != position) {
    impl->last_position = position;
    if (impl->hooks.on_window_event) impl->hooks.on_window_event(WindowEvent::Moved);
  }
  if (impl->last_size != size) {
    impl->last_size = size;
    if (impl->hooks.on_window_event) impl->hooks.on_window_event(WindowEvent::Resized);
    const int scale = impl->window != nullptr ? gtk_widget_get_scale_factor(impl->window) : 1;
    const nlohmann::json payload{{"width", size.first * scale}, {"height", size.second * scale}};
    impl->emit_now(std::string(kResizedEvent), payload.dump());
  }
  // FALSE lets the default configure handling still run.
  return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto impl = MainWindow::Impl::from(data);
  if (!impl) return FALSE;
  // TRUE only when a resize starts; otherwise the press reaches the page.
  return impl->drag.on_button_press(GTK_WINDOW(impl->window), GTK_WIDGET(impl->view), *event) ? TRUE : FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto impl = MainWindow::Impl::from(data);
  if (!impl) return FALSE;
  return impl->drag.on_motion(GTK_WINDOW(impl->window), GTK_WIDGET(impl->view), *event) ? TRUE : FALSE;
}

#ifdef VANTREL_WEBDRIVER
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto impl = MainWindow::Impl::from(data);
  // The automation session drives the existing view instead of a new one; null once the window is
  // gone.
  return impl ? impl->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto impl = MainWindow::Impl::from(data);
  if (!impl) return;
  Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  // The session names the application by its package name.
  webkit_application_info_set_name(info.get(), impl->context.identity.package_name.c_str());
  webkit_automation_session_set_application_info(session, info.get());
  impl->connect(session, "create-web-view", on_automation_create_web_view);
}
#endif

}  // namespace

void MainWindow::Impl::build() {
  const auto& settings = context.main_window;
  // Reading the font configuration takes tens of milliseconds in a cold process; it runs beside the web
  // context's and the view's creation instead of holding the window's thread.
  std::future<std::string> font_stacks_sheet = read_font_stacks_sheet();

  web_context.reset(webkit_web_context_new());
  // The asset callback holds a weak reference and answers no site once the Impl is gone.
  register_asset_scheme(web_context.get(), [weak = weak_from_this()]() -> std::optional<AssetSite> {
    auto impl = weak.lock();
    if (!impl) return std::nullopt;
    return AssetSite{impl->context.assets, impl->context.main_window.entry_path};
  });

  bool automation = false;
#ifdef VANTREL_WEBDRIVER
  automation = context.automation;
  if (automation) {
    webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
    connect(web_context.get(), "automation-started", on_automation_started);
  }
#endif

  content.reset(webkit_user_content_manager_new());
  // The bridge script carries run_key and runs at document start, in the top frame only.
  Owned<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(bridge_script(run_key).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), script.get());
  // The signal detail must equal the handler name registered just below, or this handler never
  // sees the messages.
  const std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
  connect(content.get(), signal.c_str(), on_script_message);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content.get(), std::string(kBridgeHandlerName).c_str(), nullptr);

  // Developer extras, script-opened windows, file URL access and swipe navigation are all turned
  // off.
  GObjectPtr<WebKitSettings> web_settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(web_settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings.get(), FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(web_settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(web_settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web_settings.get(), FALSE);

  // The view is created with its context, content manager, settings and automation flag all at
  // once.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                      "user-content-manager", content.get(), "settings", web_settings.get(),
                                      "is-controlled-by-automation", automation ? TRUE : FALSE,
                                      nullptr));
  // Settings give 0–255 channels and GDK wants 0–1: 128 becomes about 0.502.
  const GdkRGBA background{settings.background.red / 255.0, settings.background.green / 255.0,
                           settings.background.blue / 255.0, settings.background.alpha / 255.0};
  webkit_web_view_set_background_color(view, &background);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* gtk_win = GTK_WINDOW(window);
  gtk_window_set_title(gtk_win, settings.title.c_str());
  gtk_window_set_default_size(gtk_win, settings.width, settings.height);
  GdkGeometry hints{};
  hints.min_width = settings.min_width;
  hints.min_height = settings.min_height;
  // Only the minimum size hint is applied.
  gtk_window_set_geometry_hints(gtk_win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(gtk_win, settings.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(gtk_win, settings.resizable ? TRUE : FALSE);
  set_default_icon(gtk_win, context.default_icon);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The view needs press and motion events for FramelessDrag's edges.
  gtk_widget_add_events(GTK_WIDGET(view), GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK);
  gtk_widget_show(GTK_WIDGET(view));

  apply_navigation_policy(view);
  connect(view, "load-changed", on_load_changed);
  connect(view, "close", on_view_close);
  connect(view, "button-press-event", on_button_press);
  connect(view, "motion-notify-event", on_motion);
  connect(window, "delete-event", on_delete_event);
  connect(window, "destroy", on_destroy);
  connect(window, "configure-event", on_configure);
  // Set once every signal is connected; on_destroy clears it again.
  alive = true;

  // Shown only when the settings ask for it; the entry page loads either way.
  if (settings.visible) gtk_widget_show(window);
  const std::string entry = std::string(kAppOrigin) + settings.entry_path;
  // The font_stacks_sheet.get() after this may wait for the worker thread, and it rethrows
  // anything that thread threw.
  webkit_web_view_load_uri(view, entry.c_str());
  // Local files only, and long read by now: the context and the view took longer to create. The sheet
  // still reaches the page long before its first style.
  add_font_stacks_style_sheet(font_stacks_sheet.get());
}

// An author-level sheet for the top frame only; the content manager keeps the sheet after the
// local handle is released.
void MainWindow::Impl::add_font_stacks_style_sheet(const std::string& sheet) {
  Owned<WebKitUserStyleSheet, webkit_user_style_sheet_unref> style_sheet(webkit_user_style_sheet_new(
      sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr));
  webkit_user_content_manager_add_style_sheet(content.get(), style_sheet.get());
}

void MainWindow::Impl::emit_now(const std::string& name, const std::string& payload_text) {
  platform::assert_main_thread();
  // Events are dropped unless the app page is on show; g_variant_new_string needs valid UTF-8, so
  // an invalid name is dropped too.
  if (!showing_app_page()) return;
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_text.c_str()));
  // Computed once, on the first event.
  static const std::string delivery = event_delivery_body();
  // Name and payload travel as the function's arguments, not spliced into the script text; the
  // result is not awaited.
  webkit_web_view_call_async_javascript_function(view, delivery.c_str(), -1,
                                                 g_variant_builder_end(&builder), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

void MainWindow::Impl::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  platform::assert_main_thread();
  // The references are taken now, while the signal's reply and value are still valid.
  auto pending = std::make_unique<PendingReply>(reply, jsc_value_get_context(value));
  // Whatever thread finishes the responder, the answer goes back to WebKit on the main thread
  // through post_to_main.
  Responder responder("", [pending = std::move(pending)](bool ok, Json answer) mutable {
    post_to_main([pending = std::move(pending), text = bridge_reply(ok, answer)]() {
      GObjectPtr<JSCValue> result(jsc_value_new_string(pending->context.get(), text.c_str()));
      webkit_script_message_reply_return_value(pending->reply.get(), result.get());
    });
  });
  // Checked against whether the app page is on show, the run key and the allowed operations; a
  // failed check is rejected with its error.
  auto request = check_bridge_message(value, showing_app_page(), run_key, context.allowed_operations);
  if (!request) {
    responder.reject(request.error());
    return;
  }
  // The load notice is answered here and never reaches the command registry.
  if (request->command == kPageLoadedNotice) {
    // Once per document, however often the page posts it.
    if (!std::exchange(load_reported, true) && hooks.on_page_loaded) hooks.on_page_loaded();
    responder.resolve(nullptr);
    return;
  }
  // The named responder carries the command's name and forwards its outcome, resolved or rejected,
  // to the page's responder.
  Responder named(request->command, [responder](bool ok, Json answer) {
    if (ok) {
      responder.resolve(std::move(answer));
    } else {
      responder.reject(std::move(answer));
    }
  });
  commands.dispatch(CommandCall{std::move(request->command), std::move(request->args), std::move(named)});
}

MainWindow::MainWindow(const AppContext& context, const CommandRegistry& commands, MainWindowHooks hooks)
    : impl_(std::make_shared<Impl>(context, commands, std::move(hooks))) {
  platform::assert_main_thread();
  impl_->build();
}

MainWindow::~MainWindow() {
  platform::assert_main_thread();
  // Set before destroying, so that on_destroy skips the hooks.
  impl_->tearing_down = true;
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
  // The message handler is unregistered before the content manager and web context are released.
  if (impl_->content != nullptr) {
    webkit_user_content_manager_unregister_script_message_handler(
        impl_->content.get(), std::string(kBridgeHandlerName).c_str());
  }
  impl_->content.reset();
  impl_->web_context.reset();
}

GtkWindow* MainWindow::gtk_window() const {
  platform::assert_main_thread();
  return impl_->window != nullptr ? GTK_WINDOW(impl_->window) : nullptr;
}

WebKitWebView* MainWindow::web_view() const {
  platform::assert_main_thread();
  return impl_->view;
}

void MainWindow::destroy() {
  platform::assert_main_thread();
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
}

void MainWindow::begin_move_drag() {
  platform::assert_main_thread();
  if (impl_->window != nullptr) impl_->drag.begin_move(GTK_WINDOW(impl_->window));
}

std::expected<void, std::string> MainWindow::page_listens(std::string_view event, bool listening) {
  platform::assert_main_thread();
  if (listening) return impl_->page_listeners.listen(event);
  impl_->page_listeners.unlisten(event);
  return {};
}

// Readable from any thread without a trip to the main thread.
bool MainWindow::exists() { return impl_->alive.load(); }

namespace {

template <typename T, typename F>
std::expected<T, std::string> with_window(const std::shared_ptr<MainWindow::Impl>& impl, F body) {
  // Only a weak reference goes to the main thread, so a run that comes late after a time-out does
  // not keep the Impl alive.
  std::weak_ptr<MainWindow::Impl> weak = impl;
  return flatten<T>(run_on_main(
      [weak, body]() -> std::expected<T, std::string> {
        platform::assert_main_thread();
        auto locked = weak.lock();
        // Answers kNoWindow when the Impl is gone or its window has been destroyed.
        if (!locked || locked->window == nullptr) return std::unexpected(std::string(kNoWindow));
        return body(GTK_WINDOW(locked->window));
      },
      kWindowOperationTimeLimit));
}

}  // namespace

std::expected<bool, std::string> MainWindow::is_visible() {
  return with_window<bool>(impl_, [](GtkWindow* w) -> std::expected<bool, std::string> {
    return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE;
  });
}

std::expected<void, std::string> MainWindow::show() {
  return with_window<void>(impl_, [](GtkWindow* w) -> std::expected<void, std::string> {
    gtk_widget_show(GTK_WIDGET(w));
    return {};
  });
}

std::expected<void, std::string> MainWindow::unminimize() {
  return with_window<void>(impl_, [](GtkWindow* w) -> std::expected<void, std::string> {
    gtk_window_deiconify(w);
    return {};
  });
}

std::expected<void, std::string> MainWindow::set_focus() {
  return with_window<void>(impl_, [](GtkWindow* w) -> std::expected<void, std::string> {
    give_window_focus(w);
    return {};
  });
}

std::expected<bool, std::string> MainWindow::is_focused() {
  return with_window<bool>(impl_, [](GtkWindow* w) -> std::expected<bool, std::string> {
    return window_has_input_focus(w);
  });
}

std::expected<void, std::string> MainWindow::set_always_on_top(bool on_top) {
  return with_window<void>(impl_, [on_top](GtkWindow* w) -> std::expected<void, std::string> {
    gtk_window_set_keep_above(w, on_top ? TRUE : FALSE);
    return {};
  });
}

// Callable from any thread: the payload is serialised now, with invalid UTF-8 replaced, and sent
// on a later main-loop turn, or dropped if the window is gone by then.
void MainWindow::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  std::weak_ptr<Impl> weak = impl_;
  post_to_main([weak, name = std::string(name),
                text = payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)] {
    if (auto impl = weak.lock()) impl->emit_now(name, text);
  });
}

}  // namespace vantrel::shell
