#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace vantrel::download {

enum class JobRequest : std::uint8_t { None = 0, SwitchChannel = 1, Cancel = 2 };

// The handle of a running download, shared by the download and the commands that cancel it or move it
// to the next channel. A request is one byte, changed only by atomic exchange, so it is taken exactly
// once even when it arrived while nobody waited; a wake-up reaches every waiter and listener of the
// moment and is not kept for later ones.
class InstallJob {
 public:
  InstallJob() = default;
  InstallJob(const InstallJob&) = delete;
  InstallJob& operator=(const InstallJob&) = delete;

  // A later request replaces one not yet taken.
  void request_channel_switch();
  void request_download_cancel();
  JobRequest take_request();

  // Waits until the next wake-up or the limit; true when woken.
  bool wait_for_wake(std::chrono::milliseconds limit);

  // Runs `on_wake` (on the requesting thread, briefly) for every wake-up while the listener lives. The
  // HTTP client uses it to interrupt a stalled transfer at once.
  class Listener {
   public:
    Listener() = default;
    Listener(InstallJob* job, std::uint64_t id) : job_(job), id_(id) {}
    Listener(Listener&& other) noexcept;
    Listener& operator=(Listener&& other) noexcept;
    ~Listener();

   private:
    InstallJob* job_ = nullptr;
    std::uint64_t id_ = 0;
  };
  [[nodiscard]] Listener listen(std::function<void()> on_wake);

 private:
  void request(JobRequest request);
  void wake();
  void unlisten(std::uint64_t id);

  std::atomic<std::uint8_t> request_{0};
  std::mutex mutex_;
  std::condition_variable woken_;
  std::uint64_t wakes_ = 0;
  std::uint64_t next_listener_ = 1;
  std::map<std::uint64_t, std::function<void()>> listeners_;
};

}  // namespace vantrel::download
