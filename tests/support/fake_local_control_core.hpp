#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "local_control/local_control_core.hpp"

namespace vantrel::testing {

// The device side of the local control service as a test scripts it: a fixed state, answers per
// device id, and connects and disconnects that can be held until released (or until the service asks
// them to give up). Records every call.
class FakeLocalControlCore final : public local_control::LocalControlCore {
 public:
  using ActionAnswer = std::expected<local_control::ExternalActionResult, local_control::ApiErrorKind>;

  void set_state(local_control::ExternalState state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
  }

  void set_answer(const std::string& device_id, ActionAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(device_id, std::move(answer));
  }

  // From now on connects and disconnects (of that device only, when one is named) wait in the core
  // until release_actions.
  void hold_actions(std::string only_device = {}) {
    std::lock_guard lock(mutex_);
    holding_ = true;
    held_device_ = std::move(only_device);
  }

  void release_actions() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }

  // Waits until `count` actions are held in the core.
  bool wait_for_held(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return held_ >= count; });
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::size_t state_reads() const {
    std::lock_guard lock(mutex_);
    return state_reads_;
  }

  std::size_t given_up() const {
    std::lock_guard lock(mutex_);
    return given_up_;
  }

  std::optional<local_control::ExternalState> state(std::chrono::steady_clock::time_point) override {
    std::lock_guard lock(mutex_);
    ++state_reads_;
    return state_;
  }

  ActionAnswer connect(std::string_view device_id, std::stop_token stop) override {
    return act("connect", device_id, stop);
  }

  ActionAnswer disconnect(std::string_view device_id, std::stop_token stop) override {
    return act("disconnect", device_id, stop);
  }

 private:
  ActionAnswer act(std::string_view action, std::string_view device_id, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    calls_.push_back(std::string(action) + ":" + std::string(device_id));
    bool released = true;
    if (holding_ && (held_device_.empty() || held_device_ == device_id)) {
      ++held_;
      changed_.notify_all();
      released = changed_.wait(lock, stop, [this] { return !holding_; });
      --held_;
    }
    if (!released) {
      ++given_up_;
      return std::unexpected(local_control::ApiErrorKind::ServiceUnavailable);
    }
    const auto answer = answers_.find(std::string(device_id));
    if (answer != answers_.end()) return answer->second;
    return local_control::ExternalActionResult{std::string(device_id), action == "connect" ? "connected" : "idle",
                                               true, std::nullopt};
  }

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  local_control::ExternalState state_;
  std::map<std::string, ActionAnswer> answers_;
  std::vector<std::string> calls_;
  std::size_t state_reads_ = 0;
  std::size_t held_ = 0;
  std::size_t given_up_ = 0;
  bool holding_ = false;
  std::string held_device_;
};

}  // namespace vantrel::testing
