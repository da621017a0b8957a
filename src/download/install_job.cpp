/*
 * A request is stored in an atomic byte and announced by a wake-up. Under one mutex, the wake-up
 * bumps a counter, calls every registered listener and notifies waiters. Listeners are keyed by
 * increasing ids and removed by their RAII handle.
 */
#include "download/install_job.hpp"

#include <utility>

namespace vantrel::download {

void InstallJob::request_channel_switch() { request(JobRequest::SwitchChannel); }

void InstallJob::request_download_cancel() { request(JobRequest::Cancel); }

// exchange(0) reads and clears in one step, so two takers never both see the same request.
JobRequest InstallJob::take_request() { return static_cast<JobRequest>(request_.exchange(0)); }

void InstallJob::request(JobRequest request) {
  // Overwrites any request not yet taken. The wake-up follows the store, so a woken reader finds
  // the request.
  request_.exchange(static_cast<std::uint8_t>(request));
  wake();
}

void InstallJob::wake() {
  std::lock_guard lock(mutex_);
  ++wakes_;
  // Listeners run under the lock so that one can never run after its Listener was destroyed.
  for (auto& [id, on_wake] : listeners_) on_wake();
  woken_.notify_all();
}

bool InstallJob::wait_for_wake(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const auto seen = wakes_;
  // Counting wake-ups rather than using a flag makes the predicate true only for a wake after this
  // call began, and spurious wake-ups are ignored.
  return woken_.wait_for(lock, limit, [&] { return wakes_ != seen; });
}

InstallJob::Listener InstallJob::listen(std::function<void()> on_wake) {
  std::lock_guard lock(mutex_);
  const auto id = next_listener_++;
  listeners_.emplace(id, std::move(on_wake));
  return Listener(this, id);
}

void InstallJob::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

InstallJob::Listener::Listener(Listener&& other) noexcept
    : job_(std::exchange(other.job_, nullptr)), id_(other.id_) {}

// Releases its own registration before it takes over the other's.
InstallJob::Listener& InstallJob::Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    if (job_ != nullptr) job_->unlisten(id_);
    job_ = std::exchange(other.job_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

InstallJob::Listener::~Listener() {
  if (job_ != nullptr) job_->unlisten(id_);
}

}  // namespace vantrel::download
