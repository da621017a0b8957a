#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel::device {

// The cancel of wireless discovery (the two mDNS scans, the subnet sweep and the connection-port
// search). Each search takes a flag of its own when it starts, and a cancel sets the flags of every
// search running at that moment. A search started later is not touched by that cancel, and starting one
// never clears the flag of another: a scan cancelled just before the next one starts still ends.
class WirelessScanCancel {
 public:
  // One running search's flag; the search stops touching the shared set when this is destroyed.
  class Request {
   public:
    Request(Request&& other) noexcept;
    Request& operator=(Request&&) = delete;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request();

    const std::atomic<bool>& flag() const { return *flag_; }
    bool cancelled() const { return flag_->load(); }

   private:
    friend class WirelessScanCancel;
    Request(WirelessScanCancel& owner, std::shared_ptr<std::atomic<bool>> flag);

    WirelessScanCancel* owner_;
    std::shared_ptr<std::atomic<bool>> flag_;
  };

  WirelessScanCancel() = default;
  WirelessScanCancel(const WirelessScanCancel&) = delete;
  WirelessScanCancel& operator=(const WirelessScanCancel&) = delete;

  // A new search: its flag is clear until the next cancel.
  Request start();
  // Cancels every search running now. A cancel while none runs has no lasting effect.
  void cancel_running();

 private:
  void finish(const std::shared_ptr<std::atomic<bool>>& flag);

  std::mutex mutex_;
  std::vector<std::shared_ptr<std::atomic<bool>>> running_;
};

}  // namespace vantrel::device
