/*
 * Implements a fair per-device lock. Each acquire takes a ticket, queues it, and waits on the
 * device's condition variable until the lock is free and its ticket is first. The Hold it returns
 * clears held on destruction and wakes every waiter. Table entries are created on first use and
 * never removed.
 */
#include "local_control/device_operation_locks.hpp"

#include <algorithm>

namespace vantrel::local_control {

std::shared_ptr<DeviceOperationLocks::DeviceLock> DeviceOperationLocks::device_op_lock(std::string_view device_id) {
  std::lock_guard lock(table_mutex_);
  auto found = table_.find(device_id);
  // The shared_ptr keeps the entry alive for holders and waiters that work outside the table
  // mutex.
  if (found == table_.end()) found = table_.emplace(std::string(device_id), std::make_shared<DeviceLock>()).first;
  return found->second;
}

std::optional<DeviceOperationLocks::Hold> DeviceOperationLocks::acquire(std::string_view device_id,
                                                                        std::stop_token stop) {
  if (stop.stop_requested()) return std::nullopt;
  std::shared_ptr<DeviceLock> device = device_op_lock(device_id);
  std::unique_lock lock(device->mutex);
  const std::uint64_t ticket = device->next_ticket++;
  device->waiters.push_back(ticket);
  // The stop-token wait also wakes on a stop request and returns the predicate's value, which is
  // false when it was stopped.
  const bool my_turn = device->turn_changed.wait(
      lock, stop, [&] { return !device->held && device->waiters.front() == ticket; });
  if (!my_turn) {
    device->waiters.erase(std::ranges::find(device->waiters, ticket));
    // The one behind may now be first in line.
    device->turn_changed.notify_all();
    return std::nullopt;
  }
  // The winner was at the front of the queue, so popping removes its own ticket.
  device->waiters.pop_front();
  device->held = true;
  return Hold(std::move(device));
}

std::size_t DeviceOperationLocks::size() const {
  std::lock_guard lock(table_mutex_);
  return table_.size();
}

std::size_t DeviceOperationLocks::waiting(std::string_view device_id) const {
  std::shared_ptr<DeviceLock> device;
  {
    std::lock_guard lock(table_mutex_);
    const auto found = table_.find(device_id);
    if (found == table_.end()) return 0;
    device = found->second;
  }
  std::lock_guard lock(device->mutex);
  return device->waiters.size();
}

DeviceOperationLocks::Hold::~Hold() {
  if (!lock_) return;
  {
    std::lock_guard lock(lock_->mutex);
    lock_->held = false;
  }
  lock_->turn_changed.notify_all();
}

}  // namespace vantrel::local_control
