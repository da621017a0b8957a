#include "shell/shell_app.hpp"

#include <csignal>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "platform/main_thread_check.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell_operations.hpp"

namespace vantrel::shell {

namespace {

gboolean on_signal(gpointer data) {
  static_cast<ShellApp*>(data)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

ShellApp::ShellApp(const AppContext& context) : context_(context) {}

ShellApp::~ShellApp() {
  for (const guint source : signal_sources_) g_source_remove(source);
  window_ptr_ = nullptr;
  window_.reset();
}

int ShellApp::run(MainWindowHooks hooks, std::function<void()> setup, RunEvents events) {
  platform::assert_main_thread();
  events_ = std::move(events);
  auto on_destroyed = std::move(hooks.on_destroyed);
  hooks.on_destroyed = [this, on_destroyed = std::move(on_destroyed)] {
    if (on_destroyed) on_destroyed();
    begin_exit(exit_code_);
  };
  window_ = std::make_unique<MainWindow>(context_, commands_, std::move(hooks));
  window_ptr_ = window_.get();
  add_shell_operations(commands_, *window_, context_.identity);

  // A closed terminal or a logout (SIGHUP), kill's default (SIGTERM) and Ctrl+C (SIGINT) all take the
  // ordered exit. The handlers stay until the program is gone: a logout sends SIGTERM and then SIGHUP,
  // and a signal that came during the exit would otherwise end the program before its sessions.
  for (const int signal_number : {SIGHUP, SIGTERM, SIGINT}) {
    signal_sources_.push_back(g_unix_signal_add(signal_number, on_signal, this));
  }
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
