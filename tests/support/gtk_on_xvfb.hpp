#pragma once

// GTK on an X server of the test program's own, for tests of real windows. Header-only: it needs GTK,
// which only the shell's tests link.

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "support/xvfb_display.hpp"

namespace vantrel::testing {

// Register once per test program:
//   const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new GtkOnXvfb("1920x1080x24"));
class GtkOnXvfb : public ::testing::Environment {
 public:
  explicit GtkOnXvfb(const char* screen) : screen_(screen) {}

  // GTK is pointed at the server through its own arguments, not the environment.
  void SetUp() override {
    display_ = std::make_unique<XvfbDisplay>(screen_);
    gdk_set_allowed_backends("x11");
    std::string program = "test";
    std::string display_switch = "--display=" + display_->name();
    char* args[] = {program.data(), display_switch.data(), nullptr};
    int count = 2;
    char** argv = args;
    ASSERT_TRUE(gtk_init_check(&count, &argv));
  }

 private:
  const char* screen_;
  std::unique_ptr<XvfbDisplay> display_;
};

}  // namespace vantrel::testing
