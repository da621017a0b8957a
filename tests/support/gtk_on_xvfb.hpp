#pragma once

// GTK on an X server of the test program's own, for tests of real windows. Header-only: it needs GTK,
// which only the shell's tests link.

#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "support/xvfb_display.hpp"

namespace vantrel::testing {

// Register once per test program:
//   const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new GtkOnXvfb("1920x1080x24"));
class GtkOnXvfb : public ::testing::Environment {
 public:
  explicit GtkOnXvfb(const char* screen) : screen_(screen) {}

  void SetUp() override {
    display_ = std::make_unique<XvfbDisplay>(screen_);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }

 private:
  const char* screen_;
  std::unique_ptr<XvfbDisplay> display_;
};

}  // namespace vantrel::testing
