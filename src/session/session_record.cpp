/*
 * Implements a session's process handle, its once-only exit cell and the helpers that name a
 * session, log about it and turn its record into what the interface sees. SessionProcess takes the
 * child's stdout and stderr before starting readers on them. It counts stoppers under a mutex so
 * that only the first of concurrent stoppers signals the child, and each StopRequest gives its
 * count back when destroyed. session_info_of copies the record's fields and reads the exit cell
 * and the line count; to_json then writes every field.
 */
#include "session/session_record.hpp"

#include <fmt/format.h>

namespace vantrel::session {

SessionProcess::SessionProcess(platform::Child child, std::shared_ptr<SessionLog> log, std::string target)
    : child_(std::move(child)) {
  platform::UniqueFd out = child_.take_stdout();
  platform::UniqueFd err = child_.take_stderr();
  // readers_ starts empty and is move-assigned only after both pipes have been taken out of
  // child_.
  readers_ = SessionOutputReaders(std::move(out), std::move(err), std::move(log), std::move(target));
}

SessionProcess::StopRequest SessionProcess::request_stop() {
  bool first = false;
  {
    std::lock_guard held(stoppers_mutex_);
    // Only the request that takes the count from 0 to 1 signals, and it does so after releasing
    // the lock.
    first = stoppers_++ == 0;
  }
  if (first) (void)child_.request_stop();
  return StopRequest(*this);
}

SessionProcess::StopRequest::~StopRequest() {
  // A moved-from request holds null and gives nothing back, so each count is returned exactly
  // once.
  if (process_ == nullptr) return;
  std::lock_guard held(process_->stoppers_mutex_);
  --process_->stoppers_;
}

bool ExitCell::record(std::int32_t code) {
  std::lock_guard lock(mutex_);
  // The first code wins: a later record, even with a different code, leaves it unchanged.
  if (code_) return false;
  code_ = code;
  return true;
}

std::optional<std::int32_t> ExitCell::code() const {
  std::lock_guard lock(mutex_);
  return code_;
}

std::string session_id_for(std::string_view device_id, std::uint32_t pid, std::uint64_t started_at) {
  return fmt::format("{}#{}@{}", device_id, pid, started_at);
}

bool session_is_running(const SessionRecord& record) { return !record.exit->code().has_value(); }

void append_session_log(const SessionRecord& record, config::LogLevel level, std::string_view line) {
  push_session_log_line(*record.log, session_log_target(record.alias), level, line);
}

void session_log_info(const SessionRecord& record, std::string_view line) {
  append_session_log(record, config::LogLevel::Info, line);
}

SessionInfo session_info_of(const SessionRecord& record) {
  SessionInfo info;
  info.id = record.id;
  info.deviceId = record.deviceId;
  info.alias = record.alias;
  info.connectionId = record.connectionId;
  info.pid = record.pid;
  info.startedAt = record.startedAt;
  info.command = record.command;
  info.arranged = record.arranged;
  info.arrangeSkip = record.arrangeSkip;
  info.slot = record.slot;
  info.windowX = record.windowX;
  info.windowY = record.windowY;
  info.slotReused = record.slotReused;
  info.exitCode = record.exit->code();
  // running comes from the same read of the exit cell as exitCode, so the two always agree within
  // one SessionInfo.
  info.running = !info.exitCode.has_value();
  info.logLines = record.log->line_count();
  return info;
}

void to_json(nlohmann::ordered_json& out, const SessionInfo& info) {
  const auto or_null = [](const auto& value) -> nlohmann::ordered_json {
    if (!value) return nullptr;
    return *value;
  };
  out = nlohmann::ordered_json::object();
  out["id"] = info.id;
  out["deviceId"] = info.deviceId;
  out["alias"] = info.alias;
  out["connectionId"] = info.connectionId;
  out["pid"] = info.pid;
  out["startedAt"] = info.startedAt;
  out["command"] = info.command;
  out["arranged"] = info.arranged;
  // The skip reason is written by its name.
  out["arrangeSkip"] = info.arrangeSkip ? nlohmann::ordered_json(arrange_skip_name(*info.arrangeSkip)) : nullptr;
  out["slot"] = or_null(info.slot);
  out["windowX"] = or_null(info.windowX);
  out["windowY"] = or_null(info.windowY);
  out["slotReused"] = info.slotReused;
  out["running"] = info.running;
  out["exitCode"] = or_null(info.exitCode);
  out["logLines"] = info.logLines;
}

}  // namespace vantrel::session
