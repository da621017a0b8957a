#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace vantrel::local_control {

// Admits connect and disconnect while the service accepts actions. The stop closes it and waits for the
// admitted actions to finish. Closing and admitting share one lock, so an action is either admitted
// before the close (and waited for) or refused at once: none is ever left waiting behind the stop.
class ActionGate {
 public:
  class Lease {
   public:
    explicit Lease(ActionGate& gate) : gate_(&gate) {}
    Lease(Lease&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease() {
      if (gate_) gate_->leave();
    }

    // Asked to stop when the stop has waited its limit for the running actions.
    std::stop_token stop_token() const { return gate_->cancel_.get_token(); }

   private:
    ActionGate* gate_;
  };

  ActionGate() = default;
  ActionGate(const ActionGate&) = delete;
  ActionGate& operator=(const ActionGate&) = delete;

  // Nothing once the gate is closed.
  std::optional<Lease> enter();
  bool accepting() const;

  // Stops admitting and waits up to `limit` for the running actions; when they are not done by then,
  // asks them to give up through their stop token and waits up to `limit` once more. True when none
  // is left running.
  bool close_and_drain(std::chrono::steady_clock::duration limit);

 private:
  void leave();

  mutable std::mutex mutex_;
  std::condition_variable drained_;
  bool accepting_ = true;
  std::size_t running_ = 0;
  std::stop_source cancel_;
};

}  // namespace vantrel::local_control
