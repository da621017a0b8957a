/*
 * Runs the device-tracking loop on DeviceTracker's thread. TrackingLoop::run alternates between
 * back-off waits and subscriptions: follow_server checks the server version, opens the
 * device-change subscription and passes each reported list to handle_device_list, which records
 * it, repairs connection ids when a repair would change something, and emits the status. A failed
 * subscription is recorded and followed by a pause from retry_pause; a registered install suspends
 * all server contact and resets the back-off. Ended sessions are reaped on every tick, both while
 * waiting and while subscribed.
 */
#include "device/device_tracker.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "config/device_list.hpp"
#include "config/logger.hpp"
#include "device/connection_id_repair.hpp"
#include "platform/stoppable_wait.hpp"

namespace vantrel::device {
namespace {

using Clock = std::chrono::steady_clock;

// How one subscription ended.
enum class SubscriptionEnd {
  Failed,        // with an error text: recorded, then the back-off
  InstallPause,  // an install was registered: back to waiting, the failure count set back
  Stopped,
};

// Lives only for one run on the tracker thread; it holds the tracker's links by reference.
class TrackingLoop {
 public:
  TrackingLoop(DeviceTrackerLinks& links, std::stop_token stop) : links_(links), stop_(std::move(stop)) {
    // A server start the loop set off ends at once on stop too.
    links_.access.stop = stop_;
  }

  void run() {
    Clock::time_point retry_at = Clock::now();
    std::size_t failures = 0;
    while (!stop_.stop_requested()) {
      // While an install is registered the server is left alone and nothing is reaped; resetting
      // retry_at lets tracking resume at once afterwards.
      if (install_registered()) {
        platform::sleep_for(links_.timings.tick, stop_);
        retry_at = Clock::now();
        failures = 0;
        continue;
      }
      // The back-off is slept in slices no longer than a tick, so reaping goes on and a new
      // install is noticed; a 30 s pause with a 500 ms tick takes about 60 slices.
      if (const auto now = Clock::now(); now < retry_at) {
        reap();
        platform::sleep_for(std::min<Clock::duration>(links_.timings.tick, retry_at - now), stop_);
        continue;
      }

      std::string error;
      switch (follow_server(error)) {
        case SubscriptionEnd::Stopped:
          return;
        case SubscriptionEnd::InstallPause:
          failures = 0;
          continue;
        case SubscriptionEnd::Failed:
          break;
      }
      // A failure caused by a stop is not recorded as a failed probe.
      if (stop_.stop_requested()) return;
      record_probe_result(links_.statuses.tracker, std::unexpected(error));
      emit_device_status(links_.statuses);
      // With the default five pauses, failures runs 0, 1, 2, 3, 4, 4, …, giving pauses of 1, 2, 5,
      // 10, 30, 30 s; the next line caps the count at size − 1, which requires at least two
      // entries.
      retry_at = Clock::now() + retry_pause(links_.timings, failures);
      failures = std::min<std::size_t>(failures, links_.timings.back_off.size() - 2) + 1;
    }
  }

 private:
  bool install_registered() const { return links_.install_registered && links_.install_registered(); }

  void reap() {
    if (links_.reap_ended_sessions) links_.reap_ended_sessions();
    last_tick_ = Clock::now();
  }

  // The tick: reaps and tells whether tracking may go on (no install registered).
  bool may_continue() {
    reap();
    return !install_registered();
  }

  // Version check, subscription and its notifications, until something ends it.
  SubscriptionEnd follow_server(std::string& error) {
    // A version failure while a stop or an install is pending ends as that, not as a probe
    // failure.
    if (auto version = query_server_version(links_.access); !version) {
      if (stop_.stop_requested()) return SubscriptionEnd::Stopped;
      if (install_registered()) return SubscriptionEnd::InstallPause;
      error = std::move(version.error());
      return SubscriptionEnd::Failed;
    }
    auto subscription = DeviceChangeSubscription::open(links_.access);
    if (!subscription) {
      error = std::move(subscription.error());
      // Unlike the other failures, an open failure is not checked for an install.
      return stop_.stop_requested() ? SubscriptionEnd::Stopped : SubscriptionEnd::Failed;
    }
    if (auto status = subscription->read_status(); !status) {
      if (stop_.stop_requested()) return SubscriptionEnd::Stopped;
      if (install_registered()) return SubscriptionEnd::InstallPause;
      error = std::move(status.error());
      return SubscriptionEnd::Failed;
    }

    // Ticks are measured from the start of the subscription.
    last_tick_ = Clock::now();
    while (!stop_.stop_requested()) {
      auto event = subscription->next();
      if (!event) {
        error = std::move(event.error());
        return SubscriptionEnd::Failed;
      }
      switch (event->kind) {
        // A Silence event stands in for the tick.
        case DeviceChangeEvent::Kind::Silence:
          if (!may_continue()) return SubscriptionEnd::InstallPause;
          break;
        case DeviceChangeEvent::Kind::Closed:
          // Reaps before giving up, so ended sessions are recorded before the back-off starts.
          if (!may_continue()) return SubscriptionEnd::InstallPause;
          error = std::move(event->closed_error);
          return SubscriptionEnd::Failed;
        case DeviceChangeEvent::Kind::Lists:
          // One event may carry several lists; each is recorded and emitted in order.
          for (const TransportLists& lists : event->lists) handle_device_list(lists);
          // A server that keeps talking must not hold off the reaping or an install.
          if (Clock::now() - last_tick_ >= links_.timings.tick && !may_continue()) {
            return SubscriptionEnd::InstallPause;
          }
          break;
      }
    }
    return SubscriptionEnd::Stopped;
  }

  void handle_device_list(const TransportLists& lists) {
    record_probe_result(links_.statuses.tracker, lists);
    const TrackerState tracker = tracker_snapshot(links_.statuses.tracker);
    // The repair is tried on a copy first, so the config writer is only called when something
    // would change.
    if (tracker.online && repair_would_change(*tracker.online, tracker.not_ready.size())) {
      repair_connection_ids(*tracker.online, tracker.not_ready.size());
    }
    emit_device_status(links_.statuses);
  }

  bool repair_would_change(const std::set<std::string>& online, std::size_t not_ready_count) {
    return links_.statuses.config.with([&](const config::AppConfig& config) {
      // A copy, so the check never changes the shared configuration.
      std::vector<config::Device> devices = config.devices;
      const bool cleared = !clear_wireless_ids_on_usb(devices).empty();
      const bool filled = fill_connection_ids(devices, online, not_ready_count).has_value();
      return cleared || filled;
    });
  }

  // Writes the repaired configuration and then notes the repairs; a failed write is logged by the
  // writer, and the next list tries again.
  void repair_connection_ids(const std::set<std::string>& online, std::size_t not_ready_count) {
    if (links_.config_writer == nullptr) return;
    std::vector<std::string> notes;
    auto repaired = links_.config_writer->update_config_file([&](config::AppConfig& copy) -> config::ChangeOutcome {
      // Clearing at the start keeps only the notes of the latest call if update_config_file runs
      // the function more than once.
      notes.clear();
      for (const ConnectionIdChange& cleared : clear_wireless_ids_on_usb(copy.devices)) {
        notes.push_back(fmt::format("清除 USB 设备「{}」上的无线连接标识：{}", cleared.alias, cleared.serial));
      }
      if (const auto filled = fill_connection_ids(copy.devices, online, not_ready_count)) {
        notes.push_back(fmt::format("探测补全连接标识：「{}」→ {}", filled->alias, filled->serial));
      }
      return {};
    });
    // Nothing is logged when the write failed.
    if (!repaired) return;
    for (const std::string& note : notes) config::log_info("device", note);
  }

  DeviceTrackerLinks& links_;
  std::stop_token stop_;
  Clock::time_point last_tick_ = Clock::now();
};

}  // namespace

std::chrono::milliseconds retry_pause(const TrackerTimings& timings, std::size_t failures) {
  // The count is clamped to the last pause: 7 failures with five entries gives back_off[4].
  return timings.back_off[std::min(failures, timings.back_off.size() - 1)];
}

DeviceTracker::DeviceTracker(DeviceTrackerLinks links, std::stop_token program_stop)
    : links_(std::move(links)),
      thread_([this](std::stop_token stop) { TrackingLoop(links_, std::move(stop)).run(); }) {
  // Registered after the thread starts; if the program stop is already requested,
  // std::stop_callback runs the forwarder at once.
  program_stop_.emplace(std::move(program_stop), StopForwarder{&thread_});
}

DeviceTracker::~DeviceTracker() { stop(); }

void DeviceTracker::stop() {
  // The forwarder is removed before the join, so it cannot request a stop on a thread that has
  // been joined; a second call only finds the thread no longer joinable.
  program_stop_.reset();
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

}  // namespace vantrel::device
