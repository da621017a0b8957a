#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel::session {

// What keeps session starts apart, none of it held across device I/O:
// - the reservations of the devices: a start that does not allow a second session is refused at once
//   while another start of the device is in progress, instead of waiting behind its adb calls;
// - the slot lock, held only while a start chooses its window slot, spawns and registers its session, so
//   two starts never choose the same free slot;
// - the gate of the spawns: once the program's exit has closed it, no start spawns scrcpy any more, so
//   the sessions the exit stops are all there are.
class SessionStartLocks {
 public:
  // A start of one device in progress, from its checks until its session is registered or it gave up.
  class Reservation {
   public:
    Reservation(SessionStartLocks& locks, std::string device_id)
        : locks_(&locks), device_id_(std::move(device_id)) {}
    Reservation(Reservation&& other) noexcept
        : locks_(std::exchange(other.locks_, nullptr)), device_id_(std::move(other.device_id_)) {}
    Reservation& operator=(Reservation&&) = delete;
    ~Reservation();

   private:
    SessionStartLocks* locks_;
    std::string device_id_;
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

  // Nothing when another start of the device is in progress and this one does not allow a second
  // session. A start that allows one goes on beside the others, as it would beside a running session.
  std::optional<Reservation> reserve(std::string_view device_id, bool allow_second);

  // Held from the choice of a window slot through the registration of the session.
  std::unique_lock<std::mutex> hold_slots() { return std::unique_lock(slots_mutex_); }

  // Asked by a start just before it spawns: nothing once the spawns are closed.
  std::optional<SpawnPass> pass_to_spawn();

  // The program is ending: no start spawns from now on, and every start that is spawning right now has
  // registered its session when this returns true. False when time_limit passed first. Starts still on
  // their checks or their display probe are not waited for; they give up when they reach the gate.
  bool close_spawns(std::chrono::milliseconds time_limit);

 private:
  std::mutex reservations_mutex_;
  std::map<std::string, std::size_t, std::less<>> starting_;  // device id -> starts in progress

  std::mutex slots_mutex_;

  std::mutex gate_mutex_;
  std::condition_variable gate_changed_;
  bool spawns_closed_ = false;
  std::size_t spawning_ = 0;
};

}  // namespace vantrel::session
