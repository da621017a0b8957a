#include "session/session_start_locks.hpp"

#include <iterator>

namespace vantrel::session {

SessionStartLocks::Guard SessionStartLocks::lock(std::string_view device_id) {
  std::shared_ptr<std::mutex> mutex;
  {
    std::lock_guard held(mutex_);
    std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
    auto found = locks_.find(device_id);
    if (found != locks_.end()) mutex = found->second.lock();
    if (!mutex) {
      mutex = std::make_shared<std::mutex>();
      locks_.insert_or_assign(std::string(device_id), mutex);
    }
  }
  return Guard(std::move(mutex));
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

void SessionStartLocks::close_spawns() {
  std::unique_lock held(gate_mutex_);
  spawns_closed_ = true;
  gate_changed_.wait(held, [this] { return spawning_ == 0; });
}

}  // namespace vantrel::session
