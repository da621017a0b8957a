#pragma once

#include <expected>
#include <string>

namespace vantrel::shell {

// Operations on the main window that any thread may call; each is carried out on the main thread.
// A failure is a text that callers log.
class WindowControl {
 public:
  virtual ~WindowControl() = default;

  // Whether the main window exists (created and not yet destroyed).
  virtual bool exists() = 0;
  virtual std::expected<bool, std::string> is_visible() = 0;
  virtual std::expected<void, std::string> show() = 0;
  virtual std::expected<void, std::string> unminimize() = 0;
  virtual std::expected<void, std::string> set_focus() = 0;
  virtual std::expected<bool, std::string> is_focused() = 0;
  virtual std::expected<void, std::string> set_always_on_top(bool on_top) = 0;
};

}  // namespace vantrel::shell
