#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

namespace vantrel::local_control {

// At most `permits` device requests between admission and the end of their handler; one more is
// refused at once, never queued.
class InFlightLimiter {
 public:
  class Permit {
   public:
    explicit Permit(InFlightLimiter& owner) : owner_(&owner) {}
    Permit(Permit&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Permit& operator=(Permit&&) = delete;
    Permit(const Permit&) = delete;
    ~Permit() {
      if (owner_) owner_->in_use_.fetch_sub(1);
    }

   private:
    InFlightLimiter* owner_;
  };

  explicit InFlightLimiter(std::size_t permits) : permits_(permits) {}

  std::optional<Permit> try_acquire();
  std::size_t in_use() const { return in_use_.load(); }

 private:
  std::size_t permits_;
  std::atomic<std::size_t> in_use_{0};
};

}  // namespace vantrel::local_control
