#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel::session {

// Why a start of a device may not begin.
enum class StartRefusal {
  AnotherStart,  // another start of the device is in progress
  Retired,       // the device is being deleted
  RuntimeHeld,   // a runtime install is replacing the runtime directory
};

// What keeps session starts apart, none of it held across device I/O:
// - the reservations of the devices: a start that does not allow a second session is refused at once
//   while another start of the device is in progress, instead of waiting behind its adb calls;
// - the retired devices: a device being deleted gets no new start, and a start of it already under way
//   gives up at the gate of the spawns, so the delete stops every session the device will ever have;
// - the link locks: one Wi-Fi link recovery of a device at a time, so a second window's start does
//   not run its own adb connect and port write-back beside a connect's;
// - the slot lock, held only while a start chooses its window slot, spawns and registers its session, so
//   two starts never choose the same free slot;
// - the runtime hold: while a runtime install replaces the directory no start begins, and the install
//   takes the hold only when no start is under way, so no scrcpy is spawned from a half-replaced one;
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

  // A device kept from new starts until this goes; an empty one keeps nothing.
  class Retirement {
   public:
    Retirement() = default;
    Retirement(SessionStartLocks& locks, std::string device_id)
        : locks_(&locks), device_id_(std::move(device_id)) {}
    Retirement(Retirement&& other) noexcept
        : locks_(std::exchange(other.locks_, nullptr)), device_id_(std::move(other.device_id_)) {}
    Retirement& operator=(Retirement&& other) noexcept;
    ~Retirement();

   private:
    void release();

    SessionStartLocks* locks_ = nullptr;
    std::string device_id_;
  };

  // No start begins while this is held.
  class RuntimeHold {
   public:
    explicit RuntimeHold(SessionStartLocks& locks) : locks_(&locks) {}
    RuntimeHold(RuntimeHold&& other) noexcept : locks_(std::exchange(other.locks_, nullptr)) {}
    RuntimeHold& operator=(RuntimeHold&&) = delete;
    ~RuntimeHold();

   private:
    SessionStartLocks* locks_;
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

  // Why the gate turned a start away.
  enum class SpawnRefusal { Closed, Retired };

  // Refused while the device is retired, and while another start of it is in progress unless this one
  // allows a second session. A start that allows one goes on beside the others, as it would beside a
  // running session.
  std::expected<Reservation, StartRefusal> reserve(std::string_view device_id, bool allow_second);

  // Keeps new starts of the device out until the retirement goes; a start of it that has not spawned yet
  // gives up at the gate. When this returns, every session of the device that got past the gate is
  // registered.
  Retirement retire(std::string_view device_id);
  // Waits until no start of the device is in progress, up to the limit or the stop; whether none is.
  bool wait_starts_ended(std::string_view device_id, std::chrono::milliseconds limit, std::stop_token stop);
  // The devices with a start in progress.
  std::set<std::string> starting_devices();
  // Keeps new starts out, for a runtime install; nothing while a start is in progress.
  std::optional<RuntimeHold> hold_runtime();

  // The lock a start holds while it links the device again, not yet taken: one recovery of a device at a
  // time, each bounded by its adb and mDNS time limits.
  std::unique_lock<std::mutex> link_lock(std::string_view device_id);

  // Held from the choice of a window slot through the registration of the session.
  std::unique_lock<std::mutex> hold_slots() { return std::unique_lock(slots_mutex_); }

  // Asked by a start just before it spawns, while it holds the slots: refused once the spawns are closed
  // or the device is retired.
  std::expected<SpawnPass, SpawnRefusal> pass_to_spawn(std::string_view device_id);

  // The program is ending: no start spawns from now on, and every start that is spawning right now has
  // registered its session when this returns true. False when time_limit passed first. Starts still on
  // their checks or their display probe are not waited for; they give up when they reach the gate.
  bool close_spawns(std::chrono::milliseconds time_limit);

 private:
  void end_start(const std::string& device_id);
  void end_retirement(const std::string& device_id);

  std::mutex reservations_mutex_;
  std::condition_variable_any starts_ended_;
  std::map<std::string, std::size_t, std::less<>> starting_;  // device id -> starts in progress
  std::map<std::string, std::size_t, std::less<>> retired_;   // device id -> deletes in progress
  std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> links_;
  std::size_t runtime_holds_ = 0;

  std::mutex slots_mutex_;

  std::mutex gate_mutex_;
  std::condition_variable gate_changed_;
  bool spawns_closed_ = false;
  std::size_t spawning_ = 0;
};

}  // namespace vantrel::session
