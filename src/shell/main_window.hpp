#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "shell/app_context.hpp"
#include "shell/command_bridge.hpp"
#include "shell/window_control.hpp"

namespace vantrel::shell {

// What the window tells the window-event hook. Delivered on the main thread.
enum class WindowEvent { Moved, Resized, CloseRequested, Destroyed };

struct MainWindowHooks {
  std::function<void(WindowEvent)> on_window_event;
  // Every page of the interface whose document has finished loading (its load event, after its
  // scripts have run), a reload included; once per document.
  std::function<void()> on_page_loaded;
  // The window was destroyed (the last window: the program ends).
  std::function<void()> on_destroyed;
};

// The main window `main`: a GTK window (hidden when created) holding the web view of the embedded
// interface, with the command bridge and the event path to the page. Construct, use and destroy on
// the main thread; the WindowControl operations and emit may be called from any thread.
class MainWindow final : public WindowControl {
 public:
  MainWindow(const AppContext& context, const CommandRegistry& commands, MainWindowHooks hooks);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Main thread. nullptr once the window has been destroyed.
  GtkWindow* gtk_window() const;
  WebKitWebView* web_view() const;
  // Main thread. Destroys the window (the program then ends through on_destroyed).
  void destroy();
  // Main thread. Moves the window with the pointer from the last primary press on the page.
  void begin_move_drag();
  // Main thread. The page's event subscriptions: a page that listens for close requests decides
  // itself whether the window closes. A subscription beyond the limits is refused with a text.
  std::expected<void, std::string> page_listens(std::string_view event, bool listening);

  // WindowControl
  bool exists() override;
  std::expected<bool, std::string> is_visible() override;
  std::expected<void, std::string> show() override;
  std::expected<void, std::string> unminimize() override;
  std::expected<void, std::string> set_focus() override;
  std::expected<bool, std::string> is_focused() override;
  std::expected<void, std::string> set_always_on_top(bool on_top) override;

  // Any thread; returns at once. Dropped when the window shows no page of the interface.
  void emit(std::string_view name, const nlohmann::ordered_json& payload);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The failure of a window operation when there is no main window.
inline constexpr const char* kNoWindow = "主窗口不存在";

// How long a caller off the main thread waits for a window operation.
inline constexpr std::chrono::milliseconds kWindowOperationTimeLimit{5000};

}  // namespace vantrel::shell
