#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace vantrel::shell {

// Limits on what a page may subscribe to: the shell sends a handful of events, so these are far above
// any real use and only stop a page from growing the table without end.
inline constexpr std::size_t kMaxEventNameLength = 256;
inline constexpr std::size_t kMaxListenedEvents = 256;
inline constexpr int kMaxListenersPerEvent = 4096;

// The events the page listens for, with how many subscriptions each has.
class PageListeners {
 public:
  // Refused with a text when the name is empty or too long, or a limit is reached.
  std::expected<void, std::string> listen(std::string_view event);
  void unlisten(std::string_view event);
  bool listens(std::string_view event) const;
  // A new page starts without subscriptions.
  void clear() { counts_.clear(); }
  std::size_t size() const { return counts_.size(); }

 private:
  std::map<std::string, int, std::less<>> counts_;
};

}  // namespace vantrel::shell
