#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "state/main_thread_poster.hpp"

namespace vantrel::shell {

// The main thread runs the GTK main loop; every window, web view and tray call happens there.

// True on the thread that owns the default main context (the running main loop).
bool on_main_thread();

// Queues work for a later turn of the main loop and returns at once, whichever thread calls it (on the
// main thread too, so work asked for inside a signal handler runs after it). Work posted after the loop
// has ended never runs.
void post_to_main(std::move_only_function<void()> work);

// Runs work on the main thread and waits for it at most time_limit. On the main thread it runs at
// once. A time-out answers an error; the work may still run later, so it must own what it touches.
// Once the main loop has ended it answers an error at once, and a caller still waiting is let go.
template <typename F>
auto run_on_main(F&& work, std::chrono::milliseconds time_limit)
    -> std::expected<std::invoke_result_t<F>, std::string>;

// Main thread. Marks the main loop as ended for good (true: the shell's loop has returned) or as
// running again: while it is ended, nothing waits for the main thread any more.
void set_main_loop_ended(bool ended);

// The core's way onto the main thread: run_on_main for work that returns nothing.
class MainThread final : public state::MainThreadPoster {
 public:
  std::expected<void, std::string> run_on_main(std::move_only_function<void()> work,
                                               std::chrono::milliseconds time_limit) override;
};

namespace detail {
inline constexpr const char* kMainThreadTimeout = "主线程未在期限内响应";
inline constexpr const char* kMainThreadFailed = "主线程操作异常结束";
inline constexpr const char* kMainLoopEnded = "主线程事件循环已结束";
// Posts work and waits until it has run; the time-out's or the ended loop's text when it has not.
std::expected<void, std::string> post_and_wait(std::move_only_function<void()> work,
                                               std::chrono::milliseconds time_limit);
}  // namespace detail

template <typename F>
auto run_on_main(F&& work, std::chrono::milliseconds time_limit)
    -> std::expected<std::invoke_result_t<F>, std::string> {
  using R = std::invoke_result_t<F>;
  if (on_main_thread()) {
    if constexpr (std::is_void_v<R>) {
      std::forward<F>(work)();
      return {};
    } else {
      return std::forward<F>(work)();
    }
  }
  if constexpr (std::is_void_v<R>) {
    return detail::post_and_wait(std::move_only_function<void()>(std::forward<F>(work)), time_limit);
  } else {
    // The result slot is shared: a late run after a time-out still has somewhere to write.
    auto slot = std::make_shared<std::pair<std::mutex, std::optional<R>>>();
    auto body = [slot, fn = std::forward<F>(work)]() mutable {
      R value = fn();
      std::lock_guard lock(slot->first);
      slot->second.emplace(std::move(value));
    };
    if (auto waited = detail::post_and_wait(std::move(body), time_limit); !waited) {
      return std::unexpected(std::move(waited.error()));
    }
    std::lock_guard lock(slot->first);
    if (!slot->second) return std::unexpected(std::string(detail::kMainThreadFailed));
    return std::move(*slot->second);
  }
}

}  // namespace vantrel::shell
