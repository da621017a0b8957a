/*
 * Stops and reaps scrcpy session processes and records their exits. stop_sessions does the work:
 * it polls each process, asks those still running to stop, waits against one deadline, force-stops
 * the rest and waits again, giving one outcome per process in input order. The per-device and
 * program-wide stops take a registry snapshot, keep the running sessions that have a child, and
 * pass raw pointers from those records' child members, so the record vector is kept alive across
 * the call. reap_exited_sessions only polls, never signals, and publishes events only when
 * something ended.
 */
#include "session/session_stop.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "config/device_list.hpp"
#include "config/logger.hpp"
#include "platform/deadline.hpp"

namespace vantrel::session {

std::optional<int> poll_session_exit(SessionProcess& process) {
  // Only a value from poll_exit counts as ended; anything else reports the process still running.
  const auto ended = process.poll_exit();
  if (!ended) return std::nullopt;
  return *ended;
}

namespace {

using StopOutcome = std::expected<int, std::string>;

// Waits for every process without an outcome until the one deadline; a process that ended meanwhile is
// seen by its zero-length wait.
void wait_until(std::span<SessionProcess* const> processes, std::vector<std::optional<StopOutcome>>& outcomes,
                std::chrono::steady_clock::time_point deadline) {
  for (std::size_t i = 0; i < processes.size(); ++i) {
    // Processes already settled by the first poll, an earlier round or a failed kill are skipped
    // and never waited on again.
    if (outcomes[i]) continue;
    // Each wait gets only what is left of the shared deadline, so all waits together end by it; a
    // wait that yields no code leaves the outcome empty for the next round.
    if (const auto ended = processes[i]->wait_exit(platform::time_left(deadline)); ended && *ended) {
      outcomes[i] = **ended;
    }
  }
}

}  // namespace

std::vector<std::expected<int, std::string>> stop_sessions(std::span<SessionProcess* const> processes,
                                                           std::chrono::milliseconds grace) {
  std::vector<std::optional<StopOutcome>> outcomes(processes.size());
  // The stop requests are kept until the function returns.
  std::vector<SessionProcess::StopRequest> requests;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    // A process that has already ended gets its code and is never asked to stop.
    if (const auto code = poll_session_exit(*processes[i])) {
      outcomes[i] = *code;
    } else {
      requests.push_back(processes[i]->request_stop());
    }
  }
  // The waits end as soon as the processes do.
  wait_until(processes, outcomes, std::chrono::steady_clock::now() + grace);

  for (std::size_t i = 0; i < processes.size(); ++i) {
    if (outcomes[i]) continue;
    config::log_warn("session", fmt::format("pid={} 优雅结束未在限期内生效，改为强制终止", processes[i]->pid()));
    // A process that ended meanwhile is collected here and not signalled.
    if (auto killed = processes[i]->force_stop(); !killed) {
      outcomes[i] = std::unexpected(fmt::format("结束会话失败：{}", killed.error()));
    }
  }
  // A deadline of its own: with a 500 ms grace, any number of stubborn processes take about 500 ms
  // plus 3000 ms in all.
  wait_until(processes, outcomes, std::chrono::steady_clock::now() + kKilledSessionWait);

  std::vector<StopOutcome> results;
  results.reserve(processes.size());
  // An outcome still empty turns into an error naming the wait in whole seconds, 3 for
  // kKilledSessionWait of 3000 ms.
  for (auto& outcome : outcomes) {
    // Still not reaped: the session goes on counting as running, and the tracker records its end later.
    results.push_back(outcome ? std::move(*outcome)
                              : std::unexpected(fmt::format(
                                    "结束会话失败：强制终止后 {} 秒内仍未结束",
                                    std::chrono::duration_cast<std::chrono::seconds>(kKilledSessionWait).count())));
  }
  return results;
}

std::expected<int, std::string> stop_session(SessionProcess& process, std::chrono::milliseconds grace) {
  SessionProcess* const one[] = {&process};
  // One process yields exactly one outcome, so front() always exists.
  return std::move(stop_sessions(one, grace).front());
}

bool record_session_exit(const SessionRecord& record, int code) {
  // The once-only rule lives in exit->record; when it refuses, no log line is written either.
  if (!record.exit->record(code)) return false;
  append_session_log(record, code == 0 ? config::LogLevel::Info : config::LogLevel::Warn,
                     fmt::format("[会话结束] scrcpy 已退出，退出码 {}", code));
  return true;
}

void reap_exited_sessions(SessionRegistry& registry, state::EventSink& events,
                          const std::function<void()>& emit_device_status) {
  bool any_ended = false;
  for (const SessionRecord& record : sessions_snapshot(registry)) {
    // Records with no child process or no longer running are not polled.
    if (!record.child || !session_is_running(record)) continue;
    if (const auto code = poll_session_exit(*record.child)) {
      record_session_exit(record, *code);
      any_ended = true;
    }
  }
  // Nothing ended means no events; an empty emit_device_status is skipped.
  if (!any_ended) return;
  emit_session_changed(events, snapshot_session_infos(registry));
  if (emit_device_status) emit_device_status();
}

std::vector<SessionRecord> running_sessions_of_device(SessionRegistry& registry, std::string_view device_id) {
  std::vector<SessionRecord> running;
  for (SessionRecord& record : sessions_snapshot(registry)) {
    if (record.deviceId == device_id && session_is_running(record)) running.push_back(std::move(record));
  }
  std::ranges::stable_sort(running, [](const SessionRecord& a, const SessionRecord& b) {
    // Descending startedAt puts the newest first; stable_sort keeps equal start times in snapshot
    // order.
    return a.startedAt > b.startedAt;
  });
  return running;
}

std::optional<SessionRecord> find_running_session(SessionRegistry& registry, std::string_view device_id) {
  auto running = running_sessions_of_device(registry, device_id);
  if (running.empty()) return std::nullopt;
  return std::move(running.front());
}

namespace {

std::vector<SessionProcess*> processes_of(const std::vector<SessionRecord>& records) {
  std::vector<SessionProcess*> processes;
  processes.reserve(records.size());
  for (const SessionRecord& record : records) processes.push_back(record.child.get());
  return processes;
}

}  // namespace

std::expected<bool, std::string> stop_device_sessions(SessionRegistry& registry, std::string_view device_id,
                                                      std::chrono::milliseconds grace) {
  std::vector<SessionRecord> running;
  for (SessionRecord& record : sessions_snapshot(registry)) {
    // Unlike running_sessions_of_device, a running record with no child is left out here, since
    // there is no process to stop.
    if (record.deviceId == device_id && record.child && session_is_running(record)) running.push_back(std::move(record));
  }
  const auto outcomes = stop_sessions(processes_of(running), grace);
  bool stopped = false;
  std::optional<std::string> first_error;
  // outcomes lines up with running by index, so each code is recorded on its own record; a failed
  // stop records nothing and the loop goes on.
  for (std::size_t i = 0; i < running.size(); ++i) {
    if (outcomes[i]) {
      record_session_exit(running[i], *outcomes[i]);
      stopped = true;
    } else if (!first_error) {
      first_error = outcomes[i].error();
    }
  }
  // Any failure outweighs successes: one stopped and one failed gives the failure text, though the
  // stopped one's exit was recorded. No running session gives false.
  if (first_error) return std::unexpected(std::move(*first_error));
  return stopped;
}

void stop_all_sessions(SessionRegistry& registry, std::chrono::milliseconds grace) {
  std::vector<SessionRecord> running;
  for (SessionRecord& record : sessions_snapshot(registry)) {
    // The outcomes of these stops are discarded, so nothing is recorded.
    if (record.child && session_is_running(record)) running.push_back(std::move(record));
  }
  (void)stop_sessions(processes_of(running), grace);
}

std::expected<config::Device, config::UserError> find_device(state::Guarded<config::AppConfig>& config,
                                                             std::string_view device_id) {
  auto found = config::copy_device(config, device_id);
  if (!found) return std::unexpected(config::make_user_error("session.deviceNotFound"));
  return std::move(*found);
}

}  // namespace vantrel::session
