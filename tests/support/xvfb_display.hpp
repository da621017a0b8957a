#pragma once

// An X server of the test's own (Xvfb on a display number it picks itself), so display tests run in
// parallel without sharing a screen. Header-only: it needs GIO, which only the shell's tests link.

#include <memory>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include "support/gio_process.hpp"

namespace vantrel::testing {

class XvfbDisplay {
 public:
  // Starts Xvfb with one screen of the given size.
  explicit XvfbDisplay(const char* screen = "1920x1080x24") {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_take_fd(launcher, ready[1], 3);  // Xvfb writes its display number there
    GError* error = nullptr;
    server_ = g_subprocess_launcher_spawn(launcher, &error, "Xvfb", "-displayfd", "3", "-screen", "0", screen,
                                          "-nolisten", "tcp", nullptr);
    g_object_unref(launcher);
    if (server_ == nullptr) {
      close(ready[0]);
      throw std::runtime_error(error != nullptr ? error->message : "Xvfb did not start");
    }
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(ready[0]);
    if (number.empty()) throw std::runtime_error("Xvfb reported no display");
    display_ = ":" + number;
  }

  ~XvfbDisplay() {
    stop_subprocess(server_);
    g_object_unref(server_);
  }

  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // The display's name, ":<number>".
  const std::string& name() const { return display_; }

 private:
  GSubprocess* server_ = nullptr;
  std::string display_;
};

}  // namespace vantrel::testing
