#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel::session {

// One lock per device, held by a session start over its checks and its spawn, so that two starts of one
// device cannot both pass the "already running" check. Entries go once no start holds them.
//
// Also the gate of the spawns: once the program's exit has closed it, no start spawns scrcpy any more,
// so the sessions the exit stops are all there are.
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

  // Leave to spawn, held from the spawn until the session is registered.
  class SpawnPass {
   public:
    explicit SpawnPass(SessionStartLocks& locks) : locks_(&locks) {}
    SpawnPass(SpawnPass&& other) noexcept : locks_(std::exchange(other.locks_, nullptr)) {}
    SpawnPass& operator=(SpawnPass&&) = delete;
    ~SpawnPass();

   private:
    SessionStartLocks* locks_;
  };

  Guard lock(std::string_view device_id);

  // Asked by a start under its device's lock just before it spawns: nothing once the spawns are closed.
  std::optional<SpawnPass> pass_to_spawn();

  // The program is ending: no start spawns from now on, and every start that is spawning right now has
  // registered its session when this returns. Starts still on their checks or their display probe are
  // not waited for; they give up when they reach the gate.
  void close_spawns();

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<std::mutex>, std::less<>> locks_;

  std::mutex gate_mutex_;
  std::condition_variable gate_changed_;
  bool spawns_closed_ = false;
  std::size_t spawning_ = 0;
};

}  // namespace vantrel::session
