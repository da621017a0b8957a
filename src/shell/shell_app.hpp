#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "shell/app_context.hpp"
#include "shell/command_bridge.hpp"
#include "shell/exit_signals.hpp"
#include "shell/main_window.hpp"
#include "shell/window_control.hpp"
#include "state/event_sink.hpp"

namespace vantrel::shell {

// The two run events of the program's end: exit requested (the last window closed or something asked
// the program to end) and exit (the loop has ended). Both on the main thread, in that order.
struct RunEvents {
  std::function<void()> on_exit_requested;
  std::function<void()> on_exit;
};

// The running application: the main loop, the main window from the context and its command bridge.
// Window operations and events from other threads reach the window through it; before the window
// exists and after it is gone they find none.
class ShellApp final : public WindowControl, public state::EventSink {
 public:
  // Main thread, after GTK has been initialised.
  explicit ShellApp(const AppContext& context);
  ~ShellApp() override;
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  const AppContext& context() const { return context_; }
  CommandRegistry& commands() { return commands_; }

  // Main thread. Creates the main window (hidden), runs setup once when the loop is ready and runs
  // the loop until the program ends; returns the exit code. Ends on SIGHUP, SIGINT and SIGTERM as on an
  // exit request, unless the program was started with the signal ignored; further ones, until the
  // ShellApp is gone, change nothing.
  int run(MainWindowHooks hooks, std::function<void()> setup, RunEvents events);

  // Main thread. The main window, or nullptr before run() created it and after it was destroyed.
  MainWindow* main_window();

  // Any thread. Ends the program with the code after the exit-requested event.
  void request_exit(int code);

  // WindowControl
  bool exists() override;
  std::expected<bool, std::string> is_visible() override;
  std::expected<void, std::string> show() override;
  std::expected<void, std::string> unminimize() override;
  std::expected<void, std::string> set_focus() override;
  std::expected<bool, std::string> is_focused() override;
  std::expected<void, std::string> set_always_on_top(bool on_top) override;

  // state::EventSink
  void emit(std::string_view name, const nlohmann::ordered_json& payload) override;

 private:
  void begin_exit(int code);

  const AppContext& context_;
  CommandRegistry commands_;
  std::unique_ptr<MainWindow> window_;
  // Readable from any thread; the window it points to lives until run() returns.
  std::atomic<MainWindow*> window_ptr_{nullptr};
  RunEvents events_;
  bool exit_started_ = false;
  int exit_code_ = 0;
  std::optional<ExitSignals> exit_signals_;
};

}  // namespace vantrel::shell
