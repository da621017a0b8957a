#include "support/fake_shell.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace vantrel::testing {

void RecordingEventSink::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(EmittedEvent{std::string(name), payload});
  }
  event_added_.notify_all();
}

std::vector<EmittedEvent> RecordingEventSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<EmittedEvent> RecordingEventSink::events_named(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<EmittedEvent> named;
  std::copy_if(events_.begin(), events_.end(), std::back_inserter(named),
               [&](const EmittedEvent& event) { return event.name == name; });
  return named;
}

// Counts matching names again on every wake and returns the count-th one, or nothing once the
// time-out passes; a count of 0 never matches.
std::optional<EmittedEvent> RecordingEventSink::wait_for_event(std::string_view name,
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

void RecordingEventSink::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

FixedWorkArea::Answer FixedWorkArea::query_work_area() {
  std::lock_guard lock(mutex_);
  return work_area_;
}

FixedWorkArea::Answer FixedWorkArea::query_primary_monitor() {
  std::lock_guard lock(mutex_);
  return primary_monitor_;
}

void FixedWorkArea::set_work_area(Answer answer) {
  std::lock_guard lock(mutex_);
  work_area_ = std::move(answer);
}

void FixedWorkArea::set_primary_monitor(Answer answer) {
  std::lock_guard lock(mutex_);
  primary_monitor_ = std::move(answer);
}

FakeMainThread::FakeMainThread() : thread_([this](std::stop_token stop) { run(stop); }) {}

FakeMainThread::~FakeMainThread() {
  thread_.request_stop();
  thread_.join();
}

std::expected<void, std::string> FakeMainThread::run_on_main(std::move_only_function<void()> work,
                                                             std::chrono::milliseconds time_limit) {
  // Work posted from the main thread itself runs inline, because queuing it and waiting would
  // block the only thread that empties the queue.
  if (std::this_thread::get_id() == thread_.get_id()) {
    work();
    return {};
  }
  // The flag is shared so the queued task can still set it after a caller that timed out has
  // returned.
  auto done = std::make_shared<bool>(false);
  std::unique_lock lock(mutex_);
  queue_.push_back([this, done, work = std::move(work)]() mutable {
    work();
    // The task takes mutex_ only after work finishes, at a point where run has already released
    // it.
    std::lock_guard finished(mutex_);
    *done = true;
  });
  changed_.notify_all();
  // On time-out the work stays queued and may still run later, for instance after release; the
  // caller only learns that it was late.
  if (!changed_.wait_for(lock, time_limit, [&] { return *done; })) {
    return std::unexpected(std::string("主线程未在期限内响应"));
  }
  return {};
}

void FakeMainThread::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakeMainThread::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

void FakeMainThread::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // Waits until the thread is released and the queue has work, or until stop is requested, which
  // ends the loop even with work still queued.
  while (changed_.wait(lock, stop, [&] { return !held_ && !queue_.empty(); })) {
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // Work runs without the lock so it can post or hold; the notify afterwards wakes the poster
    // waiting on its done flag.
    lock.unlock();
    work();
    changed_.notify_all();
    lock.lock();
  }
}

}  // namespace vantrel::testing
