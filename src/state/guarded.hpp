#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

namespace vantrel::state {

// A value reachable only under its own mutex. A lock is held for a short copy, put, take or update, never
// across a network wait, a child process or an event emit. The lock is always released by its guard,
// so a thread that fails while holding it leaves nothing locked behind.
template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  class Locked {
   public:
    Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(value) {}
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T& value_;
  };

  Locked lock() { return Locked(mutex_, value_); }

  // Runs fn on the value under the lock and gives back what it returns.
  template <typename Fn>
  std::invoke_result_t<Fn, T&> with(Fn&& fn) {
    std::lock_guard guard(mutex_);
    return std::forward<Fn>(fn)(value_);
  }

  T copy() {
    std::lock_guard guard(mutex_);
    return value_;
  }

  void put(T value) {
    std::lock_guard guard(mutex_);
    value_ = std::move(value);
  }

  // Leaves a default value behind (an empty slot for optionals).
  T take() {
    std::lock_guard guard(mutex_);
    return std::exchange(value_, T{});
  }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace vantrel::state
