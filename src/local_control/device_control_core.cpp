/*
 * Implements the local service's state, connect and disconnect over the device actions. Connect
 * and disconnect first take the per-device operation lock and note whether the device had a
 * running session. They then post the blocking action to the pool and wait on it with the
 * request's stop token. The outcome becomes either an ExternalActionResult built from the device's
 * current status or an ApiErrorKind. A stop while waiting answers ServiceUnavailable, and a
 * failure of the blocking work itself becomes an internal error.
 */
#include "local_control/device_control_core.hpp"

#include <fmt/format.h>

#include "local_control/core_errors.hpp"
#include "local_control/external_state.hpp"
#include "session/session_stop.hpp"

namespace vantrel::local_control {

namespace {

// The outer error means the blocking work threw or never ran; the inner error means the action
// itself failed.
template <typename T>
using BlockingAnswer = std::expected<std::expected<T, config::UserError>, BlockingFailure>;

// Blocking work that threw or never ran answers as an internal error naming the cause.
template <typename T>
std::expected<T, config::UserError> settled(BlockingAnswer<T> outcome) {
  if (outcome) return std::move(*outcome);
  const std::string detail = fmt::format("{}{}", kBlockingWorkFailed, outcome.error().cause);
  return std::unexpected(config::user_error_with_detail(config::make_user_error("error.internal"), detail));
}

// True only when the outer layer failed because the wait was stopped, not because the work failed.
bool stopped_waiting(const auto& outcome) { return !outcome && outcome.error().stopped; }

// The degraded-window warning takes precedence over a warning from the start itself.
std::optional<std::string> warning_code(const SavedOptionsConnect& connected) {
  if (connected.warning) return connected.warning->code;
  if (connected.start_warning) return connected.start_warning->code;
  return std::nullopt;
}

}  // namespace

DeviceControlCore::DeviceControlCore(DeviceActionLinks links, PostBlocking post_blocking)
    : links_(std::move(links)), post_blocking_(std::move(post_blocking)) {}

std::optional<ExternalState> DeviceControlCore::state(std::chrono::steady_clock::time_point deadline) {
  // The service's read reaches no interface, so it must not count as delivered there.
  device::DeviceStatusSources sources = links_.statuses;
  ExternalState state = external_state_of(device::peek_device_status(sources));
  // A read that finishes after the deadline gives none, even though the state was already
  // computed.
  if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
  return state;
}

std::expected<ExternalActionResult, ApiErrorKind> DeviceControlCore::connect(std::string_view device_id,
                                                                             std::stop_token stop) {
  const auto hold = locks_.acquire(device_id, stop);
  if (!hold) return std::unexpected(ApiErrorKind::ServiceUnavailable);
  // Read while holding the device lock, so the answer's changed flag describes this call. A device
  // that already ran a session reports changed false.
  const bool had_session = session::find_running_session(links_.sessions, device_id).has_value();

  // The id is copied into an owned string because the caller's view may not outlive the posted
  // work.
  auto outcome = run_blocking<std::expected<SavedOptionsConnect, config::UserError>>(
      post_blocking_,
      [links = links_, id = std::string(device_id)]() mutable { return connect_with_saved_options(links, id); },
      stop);
  // The service is going away; the start, if it is under way, ends on its own as an ordinary session.
  if (stopped_waiting(outcome)) return std::unexpected(ApiErrorKind::ServiceUnavailable);
  const auto connected = settled(std::move(outcome));
  if (connected) return device_action_result(device_id, !had_session, warning_code(*connected));

  const ApiErrorKind kind = classify_core_error(connected.error());
  // A session that already runs is what the client asked for; a start of the device that the interface
  // has under way is not one yet, and may still fail.
  if (kind == ApiErrorKind::OperationConflict && session::find_running_session(links_.sessions, device_id)) {
    // Here changed is false because the running session was not started by this call.
    return device_action_result(device_id, false, std::nullopt);
  }
  return std::unexpected(kind);
}

std::expected<ExternalActionResult, ApiErrorKind> DeviceControlCore::disconnect(std::string_view device_id,
                                                                                std::stop_token stop) {
  const auto hold = locks_.acquire(device_id, stop);
  if (!hold) return std::unexpected(ApiErrorKind::ServiceUnavailable);
  const bool had_sessions = !session::running_sessions_of_device(links_.sessions, device_id).empty();

  auto outcome = run_blocking<std::expected<std::vector<session::SessionInfo>, config::UserError>>(
      post_blocking_,
      [links = links_, id = std::string(device_id)]() mutable { return stop_device_sessions_for_api(links, id); },
      stop);
  if (stopped_waiting(outcome)) return std::unexpected(ApiErrorKind::ServiceUnavailable);
  const auto stopped = settled(std::move(outcome));
  // Here changed is true when at least one session was running before the stop.
  if (stopped) return device_action_result(device_id, had_sessions, std::nullopt);
  return std::unexpected(classify_core_error(stopped.error()));
}

std::expected<ExternalActionResult, ApiErrorKind> DeviceControlCore::device_action_result(
    std::string_view device_id, bool changed, std::optional<std::string> warning) {
  device::DeviceStatusSources sources = links_.statuses;
  const auto status = device::lookup_device_status(sources, device_id);
  // A device removed from the configuration during the action answers DeviceNotFound, even though
  // the action itself succeeded.
  if (!status) return std::unexpected(ApiErrorKind::DeviceNotFound);
  return ExternalActionResult{std::string(device_id), std::string(device::device_status_word(*status)), changed,
                              std::move(warning)};
}

}  // namespace vantrel::local_control
