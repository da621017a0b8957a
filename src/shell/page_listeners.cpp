/*
 * Keeps a subscription count per event name, bounded by the header's limits.
 */
#include "shell/page_listeners.hpp"

namespace vantrel::shell {

// Checks run in order: the name, then the table size (only for a new name), then the count. For
// example, the 4097th listen on one event is refused and leaves its count at 4096.
std::expected<void, std::string> PageListeners::listen(std::string_view event) {
  if (event.empty() || event.size() > kMaxEventNameLength) return std::unexpected(std::string("invalid event name"));
  auto it = counts_.find(event);
  if (it == counts_.end()) {
    if (counts_.size() >= kMaxListenedEvents) return std::unexpected(std::string("too many events listened to"));
    it = counts_.emplace(std::string(event), 0).first;
  }
  if (it->second >= kMaxListenersPerEvent) return std::unexpected(std::string("too many listeners for one event"));
  ++it->second;
  return {};
}

// An unknown name is ignored. A name is erased when its count reaches zero, so listens means at
// least one subscription.
void PageListeners::unlisten(std::string_view event) {
  const auto it = counts_.find(event);
  if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
}

bool PageListeners::listens(std::string_view event) const { return counts_.contains(event); }

}  // namespace vantrel::shell
