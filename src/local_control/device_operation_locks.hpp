#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vantrel::local_control {

// One lock per device id, so that two connects or disconnects of one device never overlap and the second
// sees what the first did. Waiters of one id are served in arrival order; a waiter whose stop is
// requested gives up and leaves the queue without holding up those behind it.
class DeviceOperationLocks {
 public:
  class Hold;

  DeviceOperationLocks() = default;
  DeviceOperationLocks(const DeviceOperationLocks&) = delete;
  DeviceOperationLocks& operator=(const DeviceOperationLocks&) = delete;

  // Waits for the device's lock; nothing when `stop` is requested before it is had, also when it was
  // requested before the call.
  std::optional<Hold> acquire(std::string_view device_id, std::stop_token stop);

  // How many ids have an entry (one per id ever named while the table lives).
  std::size_t size() const;
  // How many operations wait for the device's lock.
  std::size_t waiting(std::string_view device_id) const;

 private:
  struct DeviceLock {
    std::mutex mutex;
    std::condition_variable_any turn_changed;
    bool held = false;
    std::deque<std::uint64_t> waiters;  // tickets in arrival order
    std::uint64_t next_ticket = 0;
  };

  std::shared_ptr<DeviceLock> device_op_lock(std::string_view device_id);

  mutable std::mutex table_mutex_;
  std::map<std::string, std::shared_ptr<DeviceLock>, std::less<>> table_;

 public:
  // Holding one device's lock; released when it goes.
  class Hold {
   public:
    explicit Hold(std::shared_ptr<DeviceLock> lock) : lock_(std::move(lock)) {}
    Hold(Hold&&) noexcept = default;
    Hold& operator=(Hold&&) = delete;
    Hold(const Hold&) = delete;
    ~Hold();

   private:
    std::shared_ptr<DeviceLock> lock_;
  };
};

}  // namespace vantrel::local_control
