/*
 * Routes each second launch under one mutex: straight to the connected target, or into a queue
 * that connect drains in arrival order before any later launch gets through.
 */
#include "app/second_launch_relay.hpp"

#include <utility>

namespace vantrel::app {

void SecondLaunchRelay::deliver(shell::SecondLaunch launch) {
  std::lock_guard lock(mutex_);
  if (target_) {
    // The target runs with the lock held, so it must not call deliver or connect itself.
    target_(std::move(launch));
  } else {
    waiting_.push_back(std::move(launch));
  }
}

SecondLaunchRelay::Connection SecondLaunchRelay::connect(Target target) {
  std::lock_guard lock(mutex_);
  target_ = std::move(target);
  for (auto& launch : waiting_) target_(std::move(launch));
  waiting_.clear();
  return Connection(*this);
}

void SecondLaunchRelay::disconnect() {
  std::lock_guard lock(mutex_);
  target_ = nullptr;
}

}  // namespace vantrel::app
