#pragma once

// A private D-Bus session bus for one test, with helpers to call services while the test thread's main
// context keeps serving the objects the code under test exported. Header-only: it needs GIO, which only
// the shell's tests link.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "shell/glib_ptr.hpp"
#include "support/gio_process.hpp"

namespace vantrel::testing {

using BusPtr = shell::GObjectPtr<GDBusConnection>;
using VariantPtr = shell::GVariantPtr;

// Runs the thread-default main context until done() holds or the time is up; answers done().
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds time_limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  GMainContext* context = g_main_context_get_thread_default();
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Wake at least every 10 ms so the deadline is checked even when nothing happens.
    GSource* tick = g_timeout_source_new(10);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, context);
    g_main_context_iteration(context, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  return true;
}

// The outcome of one method call: the reply, or the error's message.
struct CallResult {
  VariantPtr reply;
  std::string error;
  explicit operator bool() const { return reply != nullptr; }
};

// Calls a method and serves the main context while waiting, so that a service of this very thread can
// answer. A call that gets no answer in time fails the result.
inline CallResult call_and_pump(GDBusConnection* bus, const char* destination, const char* path,
                                const char* interface, const char* method, GVariant* parameters,
                                const GVariantType* reply_type = nullptr,
                                std::chrono::milliseconds time_limit = std::chrono::seconds(10)) {
  struct Pending {
    bool done = false;
    CallResult result;
  };
  auto pending = std::make_shared<Pending>();
  g_dbus_connection_call(
      bus, destination, path, interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      static_cast<int>(time_limit.count()), nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto* slot = static_cast<std::shared_ptr<Pending>*>(data);
        GError* error = nullptr;
        (*slot)->result.reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), async, &error));
        if (error != nullptr) {
          (*slot)->result.error = error->message;
          g_error_free(error);
        }
        (*slot)->done = true;
        delete slot;
      },
      new std::shared_ptr<Pending>(pending));
  if (!pump_until([&] { return pending->done; }, time_limit + std::chrono::seconds(1))) {
    return CallResult{nullptr, "no answer in time"};
  }
  return std::move(pending->result);
}

// A property of an object, read through org.freedesktop.DBus.Properties; null when it cannot be read.
inline VariantPtr get_property(GDBusConnection* bus, const char* destination, const char* path,
                               const char* interface, const char* property) {
  CallResult result = call_and_pump(bus, destination, path, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"));
  if (!result) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(result.reply.get(), "(v)", &value);
  return VariantPtr(value);
}

inline bool name_has_owner(GDBusConnection* bus, const char* name) {
  CallResult result = call_and_pump(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"));
  if (!result) return false;
  gboolean owned = FALSE;
  g_variant_get(result.reply.get(), "(b)", &owned);
  return owned != FALSE;
}

// A dbus-daemon of its own, listening on a socket inside the given directory; stopped on destruction.
class DbusTestSession {
 public:
  explicit DbusTestSession(const std::filesystem::path& dir) {
    const std::filesystem::path config = dir / "session-bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>"
                             "<listen>unix:path="
                          << (dir / "bus").string()
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string config_arg = "--config-file=" + config.string();
    GError* error = nullptr;
    daemon_.reset(g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", config_arg.c_str(),
                                   "--nofork", "--print-address=1", nullptr));
    if (!daemon_) throw std::runtime_error(error != nullptr ? error->message : "dbus-daemon did not start");
    shell::GObjectPtr<GDataInputStream> lines(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
    gchar* line = g_data_input_stream_read_line_utf8(lines.get(), nullptr, nullptr, nullptr);
    if (line == nullptr) throw std::runtime_error("dbus-daemon printed no address");
    address_ = line;
    g_free(line);
  }

  ~DbusTestSession() {
    for (auto& child : children_) stop(child.get());
    stop(daemon_.get());
  }

  DbusTestSession(const DbusTestSession&) = delete;
  DbusTestSession& operator=(const DbusTestSession&) = delete;

  const std::string& address() const { return address_; }

  // A new private connection to this bus.
  BusPtr connect() const {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus == nullptr) throw std::runtime_error(error != nullptr ? error->message : "no connection");
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    return BusPtr(bus);
  }

  // Starts a program with this bus as its session bus; it is stopped with the session or by stop_child.
  GSubprocess* start_child(const std::vector<std::string>& argv) {
    shell::GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
    std::vector<const char*> args;
    for (const auto& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_launcher_spawnv(launcher.get(), args.data(), &error);
    if (child == nullptr) throw std::runtime_error(error != nullptr ? error->message : "program did not start");
    children_.emplace_back(child);
    return child;
  }

  void stop_child(GSubprocess* child) { stop(child); }

 private:
  static void stop(GSubprocess* process) { stop_subprocess(process); }

  shell::GObjectPtr<GSubprocess> daemon_;
  std::vector<shell::GObjectPtr<GSubprocess>> children_;
  std::string address_;
};

}  // namespace vantrel::testing
