/*
 * Implements the test application handle: emitted events go into a mutex-guarded list that waiters
 * watch through a condition variable, and the primary-monitor answer is whatever the test stored
 * last.
 */
#include "support/fake_application_handle.hpp"

#include <algorithm>
#include <utility>

namespace vantrel::testing {

FakeApplicationHandle::FakeApplicationHandle() : FakeApplicationHandle(config::AppConfig{}) {}

// The AppState is built from the given config; the default constructor passes a default AppConfig.
FakeApplicationHandle::FakeApplicationHandle(config::AppConfig config) : state_(std::move(config)) {}

// Notifies after releasing the lock so woken waiters can take the mutex at once.
void FakeApplicationHandle::emit_event(std::string_view name, const nlohmann::ordered_json& payload) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(EmittedEvent{std::string(name), payload});
  }
  event_added_.notify_all();
}

FakeApplicationHandle::MonitorAnswer FakeApplicationHandle::query_primary_monitor() {
  std::lock_guard lock(mutex_);
  return monitor_;
}

void FakeApplicationHandle::set_primary_monitor(MonitorAnswer answer) {
  std::lock_guard lock(mutex_);
  monitor_ = std::move(answer);
}

std::vector<EmittedEvent> FakeApplicationHandle::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<EmittedEvent> FakeApplicationHandle::events_named(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<EmittedEvent> named;
  std::copy_if(events_.begin(), events_.end(), std::back_inserter(named),
               [&](const EmittedEvent& event) { return event.name == name; });
  return named;
}

// Rescans all events on each wake and counts those with the name; with count 2 it returns the
// second such event. found stays empty when the time-out passes first, and a count of 0 never
// matches, so it waits out the full time-out.
std::optional<EmittedEvent> FakeApplicationHandle::wait_for_event(std::string_view name,
                                                                  std::chrono::milliseconds timeout,
                                                                  std::size_t count) {
  std::unique_lock lock(mutex_);
  std::optional<EmittedEvent> found;
  event_added_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const EmittedEvent& event : events_) {
      if (event.name == name && ++seen == count) {
        found = event;
        return true;
      }
    }
    return false;
  });
  return found;
}

void FakeApplicationHandle::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace vantrel::testing
