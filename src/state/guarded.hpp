#pragma once

#include <mutex>
#include <utility>

namespace vantrel::state {

// A value reachable only under its own mutex. A lock is held for a short copy, put or take.
template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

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

  T copy() {
    std::lock_guard guard(mutex_);
    return value_;
  }

  void put(T value) {
    std::lock_guard guard(mutex_);
    value_ = std::move(value);
  }

  T take() {
    std::lock_guard guard(mutex_);
    return std::exchange(value_, T{});
  }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace vantrel::state
