/*
 * Builds session records for tests. One is backed by a freshly spawned fake scrcpy whose output
 * goes into the record's log; the other has no process and carries only ids and an optional exit
 * code.
 */
#include "support/fake_session.hpp"

#include <atomic>
#include <stdexcept>

#include <fmt/format.h>

#include "support/fake_scrcpy.hpp"

namespace vantrel::testing {
namespace {

// Gives every fake program a distinct name, even across threads, so install_fake_program never
// meets an existing link in the same dir.
std::atomic<std::uint64_t> program_counter{0};

}  // namespace

session::SessionRecord start_fake_session(const std::filesystem::path& dir, const FakeSessionOptions& options) {
  // For example, the first call names the program scrcpy-0.
  const std::string name = fmt::format("scrcpy-{}", program_counter.fetch_add(1));
  platform::SpawnOptions spawn;
  spawn.program = install_fake_program(dir, name, {{"default", options.behaviour}});
  auto child = platform::Child::spawn(spawn);
  if (!child) throw std::runtime_error("the fake scrcpy did not start: " + child.error());

  session::SessionRecord record;
  record.deviceId = options.device_id;
  record.alias = options.alias;
  record.connectionId = "R58M";
  record.startedAt = options.started_at;
  record.pid = static_cast<std::uint32_t>(child->pid());
  // The id is derived from device id, pid and start time, so it can only be computed after pid is
  // set.
  record.id = session::session_id_for(record.deviceId, record.pid, record.startedAt);
  record.command = "scrcpy -s R58M";
  record.arrangeSkip = session::ArrangeSkip::User;
  record.child = std::make_shared<session::SessionProcess>(std::move(*child), record.log,
                                                           session::session_log_target(record.alias));
  return record;
}

session::SessionRecord session_without_process(std::string device_id, std::uint64_t started_at,
                                               std::optional<int> exit_code) {
  session::SessionRecord record;
  record.deviceId = std::move(device_id);
  record.alias = "Phone";
  record.startedAt = started_at;
  // A made-up pid below 100000 taken from the start time: started_at 1000 gives pid 1000, and
  // 123456 gives 23456.
  record.pid = static_cast<std::uint32_t>(started_at % 100000);
  record.id = session::session_id_for(record.deviceId, record.pid, record.startedAt);
  // Marks the session ended with that code; without one it stays running.
  if (exit_code) record.exit->record(*exit_code);
  return record;
}

}  // namespace vantrel::testing
