#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/event_sink.hpp"
#include "state/main_thread_poster.hpp"
#include "state/work_area.hpp"

namespace vantrel::testing {

// The window system as the core sees it, without a window: stand-ins for the shell's implementations
// of the core's small interfaces.

struct EmittedEvent {
  std::string name;
  nlohmann::ordered_json payload;
};

// Records every emitted event, from any thread.
class RecordingEventSink : public state::EventSink {
 public:
  void emit(std::string_view name, const nlohmann::ordered_json& payload) override;

  std::vector<EmittedEvent> events() const;
  std::vector<EmittedEvent> events_named(std::string_view name) const;
  // The count-th event of that name since the start or the last clear, waiting up to the time-out for it.
  std::optional<EmittedEvent> wait_for_event(std::string_view name, std::chrono::milliseconds timeout,
                                             std::size_t count = 1);
  void clear_events();

 private:
  mutable std::mutex mutex_;
  std::condition_variable event_added_;
  std::vector<EmittedEvent> events_;
};

// Answers the desktop queries with whatever the test set; no monitor until set.
class FixedWorkArea : public state::WorkAreaQuery {
 public:
  using Answer = std::expected<std::optional<state::MonitorArea>, std::string>;

  Answer query_work_area() override;
  Answer query_primary_monitor() override;

  void set_work_area(Answer answer);
  void set_primary_monitor(Answer answer);

 private:
  std::mutex mutex_;
  Answer work_area_{std::nullopt};
  Answer primary_monitor_{std::nullopt};
};

// A main thread of its own that runs posted work in order. While held it runs nothing, as a busy or
// blocked window system would; callers then meet their time limit.
class FakeMainThread : public state::MainThreadPoster {
 public:
  FakeMainThread();
  ~FakeMainThread() override;
  FakeMainThread(const FakeMainThread&) = delete;
  FakeMainThread& operator=(const FakeMainThread&) = delete;

  std::expected<void, std::string> run_on_main(std::move_only_function<void()> work,
                                               std::chrono::milliseconds time_limit) override;

  void hold();
  void release();
  std::thread::id thread_id() const { return thread_.get_id(); }

 private:
  void run(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::move_only_function<void()>> queue_;
  bool held_ = false;
  std::jthread thread_;
};

}  // namespace vantrel::testing
