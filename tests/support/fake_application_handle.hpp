#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "state/app_state.hpp"
#include "state/application_handle.hpp"

namespace vantrel::testing {

struct EmittedEvent {
  std::string name;
  nlohmann::ordered_json payload;
};

// The application as the core sees it, without a window: holds an AppState, records every emitted event
// (from any thread) and answers the primary-monitor query with whatever the test set.
class FakeApplicationHandle : public state::ApplicationHandle {
 public:
  using MonitorAnswer = std::expected<std::optional<state::MonitorArea>, std::string>;

  FakeApplicationHandle();
  explicit FakeApplicationHandle(config::AppConfig config);

  state::AppState& app_state() override { return state_; }
  void emit_event(std::string_view name, const nlohmann::ordered_json& payload) override;
  MonitorAnswer query_primary_monitor() override;

  // No primary monitor until set.
  void set_primary_monitor(MonitorAnswer answer);

  std::vector<EmittedEvent> events() const;
  std::vector<EmittedEvent> events_named(std::string_view name) const;
  // The count-th event of that name since the start or the last clear, waiting up to the time-out for it.
  std::optional<EmittedEvent> wait_for_event(std::string_view name, std::chrono::milliseconds timeout,
                                             std::size_t count = 1);
  void clear_events();

 private:
  state::AppState state_;
  mutable std::mutex mutex_;
  std::condition_variable event_added_;
  std::vector<EmittedEvent> events_;
  MonitorAnswer monitor_{std::nullopt};
};

}  // namespace vantrel::testing
