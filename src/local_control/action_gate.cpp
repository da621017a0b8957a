#include "local_control/action_gate.hpp"

namespace vantrel::local_control {

std::optional<ActionGate::Lease> ActionGate::enter() {
  std::lock_guard lock(mutex_);
  if (!accepting_) return std::nullopt;
  ++running_;
  return Lease(*this);
}

bool ActionGate::accepting() const {
  std::lock_guard lock(mutex_);
  return accepting_;
}

void ActionGate::leave() {
  std::lock_guard lock(mutex_);
  --running_;
  if (running_ == 0) drained_.notify_all();
}

bool ActionGate::close_and_drain(std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(mutex_);
  accepting_ = false;
  const auto none_running = [this] { return running_ == 0; };
  if (drained_.wait_for(lock, limit, none_running)) return true;
  // The actions' stop callbacks run on this thread; they must not find the gate locked.
  lock.unlock();
  cancel_.request_stop();
  lock.lock();
  return drained_.wait_for(lock, limit, none_running);
}

}  // namespace vantrel::local_control
