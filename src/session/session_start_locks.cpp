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

}  // namespace vantrel::session
