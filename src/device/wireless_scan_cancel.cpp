/*
 * Each search gets a shared atomic flag that goes into a mutex-guarded list. cancel_running sets
 * every flag in the list, and a Request's destructor takes its flag out again through finish. The
 * flag is shared, so a Request can still read it after it leaves the list.
 */
#include "device/wireless_scan_cancel.hpp"

#include <algorithm>
#include <utility>

namespace vantrel::device {

WirelessScanCancel::Request::Request(WirelessScanCancel& owner, std::shared_ptr<std::atomic<bool>> flag)
    : owner_(&owner), flag_(std::move(flag)) {}

// The moved-from request keeps its flag (so flag() stays valid) but no longer removes it from the set.
WirelessScanCancel::Request::Request(Request&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), flag_(other.flag_) {}

WirelessScanCancel::Request::~Request() {
  if (owner_ != nullptr) owner_->finish(flag_);
}

WirelessScanCancel::Request WirelessScanCancel::start() {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  // The flag is added under the lock before the Request exists, so any cancel that runs after
  // start returns reaches it.
  running_.push_back(flag);
  return Request(*this, std::move(flag));
}

void WirelessScanCancel::cancel_running() {
  std::lock_guard lock(mutex_);
  for (const auto& flag : running_) flag->exchange(true);
}

void WirelessScanCancel::finish(const std::shared_ptr<std::atomic<bool>>& flag) {
  std::lock_guard lock(mutex_);
  // Compares pointers, so only this search's flag leaves the list, even when other flags hold the
  // same value.
  std::erase(running_, flag);
}

}  // namespace vantrel::device
