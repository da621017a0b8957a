#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vantrel::session {

// One lock per device, held by a session start over its checks and its spawn, so that two starts of one
// device cannot both pass the "already running" check. Entries go once no start holds them.
class SessionStartLocks {
 public:
  // Waits until no other start of the device holds its lock; the lock is held while the guard lives.
  class Guard {
   public:
    explicit Guard(std::shared_ptr<std::mutex> mutex) : mutex_(std::move(mutex)), lock_(*mutex_) {}

   private:
    std::shared_ptr<std::mutex> mutex_;
    std::unique_lock<std::mutex> lock_;
  };

  Guard lock(std::string_view device_id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<std::mutex>, std::less<>> locks_;
};

}  // namespace vantrel::session
