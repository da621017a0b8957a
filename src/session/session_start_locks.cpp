#include "session/session_start_locks.hpp"

namespace vantrel::session {

SessionStartLocks::Reservation::~Reservation() {
  if (locks_ == nullptr) return;
  std::lock_guard held(locks_->reservations_mutex_);
  const auto found = locks_->starting_.find(device_id_);
  if (found != locks_->starting_.end() && --found->second == 0) locks_->starting_.erase(found);
}

std::optional<SessionStartLocks::Reservation> SessionStartLocks::reserve(std::string_view device_id,
                                                                         bool allow_second) {
  std::lock_guard held(reservations_mutex_);
  auto found = starting_.find(device_id);
  if (found == starting_.end()) {
    found = starting_.emplace(std::string(device_id), 0).first;
  } else if (!allow_second) {
    return std::nullopt;
  }
  ++found->second;
  return Reservation(*this, std::string(device_id));
}

SessionStartLocks::SpawnPass::~SpawnPass() {
  if (locks_ == nullptr) return;
  {
    std::lock_guard held(locks_->gate_mutex_);
    --locks_->spawning_;
  }
  locks_->gate_changed_.notify_all();
}

std::optional<SessionStartLocks::SpawnPass> SessionStartLocks::pass_to_spawn() {
  std::lock_guard held(gate_mutex_);
  if (spawns_closed_) return std::nullopt;
  ++spawning_;
  return SpawnPass(*this);
}

bool SessionStartLocks::close_spawns(std::chrono::milliseconds time_limit) {
  std::unique_lock held(gate_mutex_);
  spawns_closed_ = true;
  return gate_changed_.wait_for(held, time_limit, [this] { return spawning_ == 0; });
}

}  // namespace vantrel::session
