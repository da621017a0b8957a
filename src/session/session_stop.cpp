#include "session/session_stop.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "config/logger.hpp"

namespace vantrel::session {

std::optional<int> poll_session_exit(SessionProcess& process) {
  const auto ended = process.poll_exit();
  if (!ended) return std::nullopt;
  return *ended;
}

std::expected<int, std::string> stop_session(SessionProcess& process, std::chrono::milliseconds grace) {
  if (const auto code = poll_session_exit(process)) return *code;

  process.request_stop();
  // The wait ends as soon as the process does.
  if (const auto ended = process.wait_exit(grace); ended && *ended) return **ended;

  config::log_warn("session", fmt::format("pid={} 优雅结束未在限期内生效，改为强制终止", process.pid()));
  // A process that ended meanwhile is collected here and not signalled.
  if (auto killed = process.force_stop(); !killed) {
    return std::unexpected(fmt::format("结束会话失败：{}", killed.error()));
  }
  if (const auto ended = process.wait_exit(kKilledSessionWait); ended && *ended) return **ended;
  // Still not reaped: the session goes on counting as running, and the tracker records its end later.
  return std::unexpected(fmt::format("结束会话失败：强制终止后 {} 秒内仍未结束",
                                     std::chrono::duration_cast<std::chrono::seconds>(kKilledSessionWait).count()));
}

bool record_session_exit(const SessionRecord& record, int code) {
  if (!record.exit->record(code)) return false;
  append_session_log(record, code == 0 ? config::LogLevel::Info : config::LogLevel::Warn,
                     fmt::format("[会话结束] scrcpy 已退出，退出码 {}", code));
  return true;
}

void reap_exited_sessions(SessionRegistry& registry, state::EventSink& events,
                          const std::function<void()>& emit_device_status) {
  bool any_ended = false;
  for (const SessionRecord& record : sessions_snapshot(registry)) {
    if (!record.child || !session_is_running(record)) continue;
    if (const auto code = poll_session_exit(*record.child)) {
      record_session_exit(record, *code);
      any_ended = true;
    }
  }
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
    return a.startedAt > b.startedAt;
  });
  return running;
}

std::optional<SessionRecord> find_running_session(SessionRegistry& registry, std::string_view device_id) {
  auto running = running_sessions_of_device(registry, device_id);
  if (running.empty()) return std::nullopt;
  return std::move(running.front());
}

std::expected<bool, std::string> stop_device_sessions(SessionRegistry& registry, std::string_view device_id,
                                                      std::chrono::milliseconds grace) {
  bool stopped = false;
  std::optional<std::string> first_error;
  for (const SessionRecord& record : sessions_snapshot(registry)) {
    if (record.deviceId != device_id || !record.child || !session_is_running(record)) continue;
    const auto code = stop_session(*record.child, grace);
    if (code) {
      record_session_exit(record, *code);
      stopped = true;
    } else if (!first_error) {
      first_error = code.error();
    }
  }
  if (first_error) return std::unexpected(std::move(*first_error));
  return stopped;
}

void stop_all_sessions(SessionRegistry& registry, std::chrono::milliseconds grace) {
  for (const SessionRecord& record : sessions_snapshot(registry)) {
    if (record.child && session_is_running(record)) (void)stop_session(*record.child, grace);
  }
}

std::expected<config::Device, config::UserError> find_device(state::Guarded<config::AppConfig>& config,
                                                             std::string_view device_id) {
  auto found = config.with([&](const config::AppConfig& current) -> std::optional<config::Device> {
    const auto it = std::ranges::find(current.devices, device_id, &config::Device::id);
    if (it == current.devices.end()) return std::nullopt;
    return *it;
  });
  if (!found) return std::unexpected(config::make_user_error("session.deviceNotFound"));
  return std::move(*found);
}

}  // namespace vantrel::session
