#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/logger.hpp"
#include "platform/process.hpp"
#include "session/session_log.hpp"
#include "session/session_output.hpp"
#include "session/window_slots.hpp"

namespace vantrel::session {

// The scrcpy process of a session and the threads reading its output. Shared by every copy of the
// session's record; the last copy to go stops the readers and, should the process still run, kills it.
class SessionProcess {
 public:
  // Takes the child's piped outputs over and starts one reader per pipe, feeding the log under target.
  SessionProcess(platform::Child child, std::shared_ptr<SessionLog> log, std::string target);
  SessionProcess(const SessionProcess&) = delete;
  SessionProcess& operator=(const SessionProcess&) = delete;

  int pid() const { return child_.pid(); }

  // The exit code once the process has ended, without waiting; an error when the system cannot tell.
  std::expected<std::optional<int>, std::string> poll_exit() { return child_.try_wait(); }
  // Waits up to the limit for the end; nullopt when it still runs.
  std::expected<std::optional<int>, std::string> wait_exit(std::chrono::milliseconds limit) {
    return child_.wait_for(limit);
  }

  // A stopper's part in the polite stop, held while it waits for the end. Released, a later stop asks
  // again.
  class StopRequest {
   public:
    explicit StopRequest(SessionProcess& process) : process_(&process) {}
    StopRequest(StopRequest&& other) noexcept : process_(std::exchange(other.process_, nullptr)) {}
    StopRequest& operator=(StopRequest&&) = delete;
    ~StopRequest();

   private:
    SessionProcess* process_;
  };

  // The polite stop (SIGTERM to the process alone), sent only when no other stopper's request is held:
  // a second SIGTERM could end a scrcpy that is already closing by the signal itself. Nothing once the
  // process has been reaped. Whether it reached the process shows in the wait that follows.
  StopRequest request_stop();
  // SIGKILL to the process group; nothing once the process has been reaped.
  std::expected<void, std::string> force_stop() { return child_.kill_tree(); }

 private:
  platform::Child child_;
  std::mutex stoppers_mutex_;
  std::size_t stoppers_ = 0;  // stoppers holding a request
  // Last, so the readers are stopped and joined before the child goes.
  SessionOutputReaders readers_;
};

// The recorded exit code of a session, empty while it runs; set once, never changed afterwards.
class ExitCell {
 public:
  // False when a code was recorded before (which then stays).
  bool record(std::int32_t code);
  std::optional<std::int32_t> code() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::int32_t> code_;
};

// One session, running or ended. Copies share the log, the process and the exit cell; everything else
// is copied by value.
struct SessionRecord {
  std::optional<std::uint32_t> slot;
  std::string id;  // device id, "#", pid, "@", startedAt
  std::string deviceId;
  std::string alias;  // of the device at the start
  std::string connectionId;
  std::vector<std::string> args;  // as the caller gave them, without the placement the start adds
  std::string command;
  std::optional<std::int32_t> windowX;
  std::optional<std::int32_t> windowY;
  std::shared_ptr<SessionLog> log = std::make_shared<SessionLog>();
  std::shared_ptr<SessionProcess> child;  // empty only for records made without a process
  std::shared_ptr<ExitCell> exit = std::make_shared<ExitCell>();
  std::uint64_t startedAt = 0;  // milliseconds since 1970
  std::uint32_t pid = 0;
  bool arranged = false;
  bool slotReused = false;
  std::optional<ArrangeSkip> arrangeSkip;
};

// "{device id}#{pid}@{startedAt}".
std::string session_id_for(std::string_view device_id, std::uint32_t pid, std::uint64_t started_at);

bool session_is_running(const SessionRecord& record);

// A line of the program's own about the session, into its log and the daily log under its target.
void append_session_log(const SessionRecord& record, config::LogLevel level, std::string_view line);
void session_log_info(const SessionRecord& record, std::string_view line);

// What the interface sees of a session.
struct SessionInfo {
  std::string id;
  std::string deviceId;
  std::string alias;
  std::string connectionId;
  std::uint32_t pid = 0;
  std::uint64_t startedAt = 0;
  std::string command;
  bool arranged = false;
  std::optional<ArrangeSkip> arrangeSkip;
  std::optional<std::uint32_t> slot;
  std::optional<std::int32_t> windowX;
  std::optional<std::int32_t> windowY;
  bool slotReused = false;
  bool running = false;
  std::optional<std::int32_t> exitCode;
  std::size_t logLines = 0;

  bool operator==(const SessionInfo&) const = default;
};

// Reads the exit cell and the log one after the other, never both locks at once.
SessionInfo session_info_of(const SessionRecord& record);

// Every key present, absent values as null.
void to_json(nlohmann::ordered_json& out, const SessionInfo& info);

}  // namespace vantrel::session
