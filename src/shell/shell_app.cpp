#include "shell/shell_app.hpp"

#include <gtk/gtk.h>

#include "platform/main_thread_check.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell_operations.hpp"

namespace vantrel::shell {

ShellApp::ShellApp(const AppContext& context) : context_(context) {}

ShellApp::~ShellApp() {
  exit_signals_.reset();
  window_ptr_ = nullptr;
  window_.reset();
}

int ShellApp::run(MainWindowHooks hooks, std::function<void()> setup, RunEvents events) {
  platform::assert_main_thread();
  set_main_loop_ended(false);
  events_ = std::move(events);
  auto on_destroyed = std::move(hooks.on_destroyed);
  hooks.on_destroyed = [this, on_destroyed = std::move(on_destroyed)] {
    if (on_destroyed) on_destroyed();
    begin_exit(exit_code_);
  };
  window_ = std::make_unique<MainWindow>(context_, commands_, std::move(hooks));
  window_ptr_ = window_.get();
  add_shell_operations(commands_, *window_, context_.identity);

  // The handlers stay until the program is gone: a logout sends SIGTERM and then SIGHUP, and a signal
  // that came during the exit would otherwise end the program before its sessions.
  exit_signals_.emplace([this](int) { request_exit(0); });
  if (setup) {
    post_to_main([setup = std::move(setup)] { setup(); });
  }
  gtk_main();
  // Nothing serves window operations any more: callers on other threads get "no window" at once
  // instead of waiting out their time limit.
  window_ptr_ = nullptr;

  if (events_.on_exit) events_.on_exit();
  return exit_code_;
}

MainWindow* ShellApp::main_window() {
  platform::assert_main_thread();
  return window_ && window_->gtk_window() != nullptr ? window_.get() : nullptr;
}

void ShellApp::request_exit(int code) {
  post_to_main([this, code] { begin_exit(code); });
}

void ShellApp::begin_exit(int code) {
  platform::assert_main_thread();
  if (exit_started_) return;
  exit_started_ = true;
  exit_code_ = code;
  // The loop ends after this turn, so posted work would never run: callers on other threads waiting for
  // the main thread (a session start's work-area query) are answered now instead of at their limits.
  set_main_loop_ended(true);
  if (events_.on_exit_requested) events_.on_exit_requested();
  if (window_) window_->destroy();
  gtk_main_quit();
}

bool ShellApp::exists() {
  MainWindow* window = window_ptr_.load();
  return window != nullptr && window->exists();
}

namespace {

template <typename T, typename F>
std::expected<T, std::string> on_window(const std::atomic<MainWindow*>& slot, F call) {
  MainWindow* window = slot.load();
  if (window == nullptr) return std::unexpected(std::string(kNoWindow));
  return call(*window);
}

}  // namespace

std::expected<bool, std::string> ShellApp::is_visible() {
  return on_window<bool>(window_ptr_, [](MainWindow& w) { return w.is_visible(); });
}
std::expected<void, std::string> ShellApp::show() {
  return on_window<void>(window_ptr_, [](MainWindow& w) { return w.show(); });
}
std::expected<void, std::string> ShellApp::unminimize() {
  return on_window<void>(window_ptr_, [](MainWindow& w) { return w.unminimize(); });
}
std::expected<void, std::string> ShellApp::set_focus() {
  return on_window<void>(window_ptr_, [](MainWindow& w) { return w.set_focus(); });
}
std::expected<bool, std::string> ShellApp::is_focused() {
  return on_window<bool>(window_ptr_, [](MainWindow& w) { return w.is_focused(); });
}
std::expected<void, std::string> ShellApp::set_always_on_top(bool on_top) {
  return on_window<void>(window_ptr_, [on_top](MainWindow& w) { return w.set_always_on_top(on_top); });
}

void ShellApp::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  if (MainWindow* window = window_ptr_.load()) window->emit(name, payload);
}

}  // namespace vantrel::shell
