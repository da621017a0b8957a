/*
 * Starts one scrcpy session for a device and registers it. start_session checks the runtime and
 * reserves the device, so a competing start is refused at once. It then plans the connection from
 * gathered facts and, when the plan asks for it, relinks the device under a per-device link lock.
 * Next it surveys where a window can go, takes the slot lock and surveys again if other windows
 * opened meanwhile. scrcpy is spawned only if the locks still allow it, and the SessionRecord is
 * built and added before the slot lock goes. The start time is saved last, and a failed save only
 * becomes a warning on a started session.
 */
#include "session/session_start.hpp"

#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "config/device_list.hpp"
#include "config/logger.hpp"
#include "device/status_cache.hpp"
#include "device/wireless_link.hpp"
#include "platform/clock.hpp"
#include "platform/printable_text.hpp"
#include "platform/process.hpp"
#include "runtime/adb_tool.hpp"
#include "runtime/scrcpy_tool.hpp"
#include "session/display_probe.hpp"
#include "session/runtime_readiness.hpp"
#include "session/session_start_plan.hpp"
#include "session/session_stop.hpp"
#include "session/window_arrangement.hpp"

namespace vantrel::session {
namespace {

config::UserError session_error(std::string_view code) { return config::make_user_error(code); }

config::UserError session_error(std::string_view code, std::string_view detail) {
  return config::user_error_with_detail(config::make_user_error(code), detail);
}

config::UserError refusal_error(StartRefusal refusal) {
  switch (refusal) {
    case StartRefusal::Retired:
      return session_error("session.deviceNotFound");
    case StartRefusal::RuntimeHeld:
      return session_error("session.environmentNotReady", "运行环境正在安装，请在安装结束后重试");
    case StartRefusal::AnotherStart:
      break;
  }
  // A start under way is not a running session: if it fails, nothing runs.
  return session_error("session.startInProgress");
}

// The facts the plan needs, the adb server's transports listed only when the plan will look at them.
SessionStartFacts gather_facts(SessionStartContext& context, const config::Device& device, bool allow_second) {
  SessionStartFacts facts;
  facts.device = device;
  facts.allow_second = allow_second;
  // Only when the device has a running session does its connection id go into the facts; otherwise
  // the field stays empty.
  if (const auto running = find_running_session(context.sessions, device.id)) {
    facts.running_connection_id = running->connectionId;
  }
  facts.status = device::lookup_device_status(context.wireless.statuses, device.id);
  if (start_lists_transports(facts.status)) {
    // The adb server is asked only when start_lists_transports says this status needs it.
    facts.online = device::list_transports(context.wireless.adb);
    // A failed listing stays in facts.online as an error and is only logged; the facts are still
    // returned and planning goes on.
    if (!*facts.online) {
      config::log_warn("device", fmt::format("连接前复核「{}」失败：{}（沿用界面状态继续）",
                                             platform::printable_text(device.alias),
                                             platform::printable_text(facts.online->error())));
    }
  }
  return facts;
}

// Where the session mirrors: the plan's connection id, or the address the Wi-Fi device was linked at again.
// One recovery of a device's link at a time: a start that waited for another one's looks again, with
// the device as the configuration now holds it (the port may have been written back), before it runs
// its own adb connect.
std::expected<std::string, config::UserError> linked_connection_id(SessionStartContext& context,
                                                                   const config::Device& device,
                                                                   bool allow_second, SessionStartPlan plan) {
  // Without a relink, the plan's connection id is used as it is and the link lock is never taken.
  if (!plan.relink) return std::move(plan.connection_id);
  auto link = context.start_locks.link_lock(device.id);
  config::Device current = device;
  // A successful try_lock means no other recovery was running, so the facts gathered earlier still
  // stand.
  if (!link.try_lock()) {
    // Blocking here waits out another start's recovery; the device is then read again from the
    // configuration and replanned, and a plan that no longer needs a relink gives its connection
    // id directly.
    link.lock();
    auto found = config::copy_device(context.wireless.statuses.config, device.id);
    if (!found) return std::unexpected(session_error("session.deviceNotFound"));
    current = std::move(*found);
    auto replanned = plan_session_start(gather_facts(context, current, allow_second));
    if (!replanned) return std::unexpected(replanned.error());
    if (!replanned->relink) return std::move(replanned->connection_id);
  }
  // The link lock is still held during the connect, so starts of the same device relink one at a
  // time.
  auto address = device::auto_resolve_wireless_port(context.wireless, current);
  if (!address) return std::unexpected(session_error("session.linkFailed", address.error()));
  return std::move(*address);
}

std::optional<runtime::WindowPosition> position_of(const WindowPlacement& placement) {
  // A position is passed only for an arranged placement that has both coordinates; otherwise none
  // is given.
  if (!placement.arranged || !placement.x || !placement.y) return std::nullopt;
  return runtime::WindowPosition{*placement.x, *placement.y};
}

// The error text of a failed save, or none.
std::optional<std::string> save_start_time(SessionStartContext& context, const config::Device& device,
                                           std::uint64_t started_at) {
  // The device is looked up by id in the copy, so one deleted since the start fails the save with
  // a detail instead of being recreated.
  auto saved = context.wireless.config_writer.update_config_file([&](config::AppConfig& copy) -> config::ChangeOutcome {
    config::Device* found = config::find_device(copy.devices, device.id);
    if (found == nullptr) return std::unexpected(session_error("session.timeSaveFailed", "设备记录已不存在"));
    found->lastSessionStartedAt = started_at;
    return {};
  });
  if (saved) return std::nullopt;
  // The detail text is preferred; an error without one reports its code.
  return saved.error().detail.value_or(saved.error().code);
}

}  // namespace

std::string session_command_text(const std::vector<std::string>& child_args) {
  // Arguments are joined by single spaces without quoting, so {"-s", "x"} gives "scrcpy -s x".
  if (child_args.empty()) return "scrcpy";
  return fmt::format("scrcpy {}", fmt::join(child_args, " "));
}

std::expected<SessionStart, config::UserError> start_session(SessionStartContext& context,
                                                             const config::Device& device,
                                                             const std::vector<std::string>& args,
                                                             bool allow_second) {
  auto& statuses = context.wireless.statuses;
  const auto runtime_dir = check_runtime_ready(context.location, statuses.config);
  if (!runtime_dir) return std::unexpected(runtime_dir.error());
  // Refused at once rather than waiting behind the other start's adb calls, which can take seconds.
  const auto reservation = context.start_locks.reserve(device.id, allow_second);
  if (!reservation) return std::unexpected(refusal_error(reservation.error()));
  const auto plan = plan_session_start(gather_facts(context, device, allow_second));
  if (!plan) return std::unexpected(plan.error());
  auto connection_id = linked_connection_id(context, device, allow_second, *plan);
  if (!connection_id) return std::unexpected(connection_id.error());

  const auto adb = runtime::adb_program(*runtime_dir);
  // The display probe goes to survey_placement as a callback rather than being called here.
  const auto survey = [&](const std::set<std::uint32_t>& used_slots) {
    return survey_placement(used_slots, context.location.env, context.work_area, [&] {
      return probe_display_size(adb, *connection_id, context.location.env, context.wireless.stop);
    });
  };
  // The first survey runs before the slot lock is taken, so other starts can use the slots
  // meanwhile.
  auto surroundings = survey(used_window_slots(context.sessions));

  SessionRecord record;
  {
    auto slots = context.start_locks.hold_slots();
    auto used_slots = used_window_slots(context.sessions);
    if (survey_outdated(surroundings, used_slots)) {
      // Another window opened during the survey: this one's size now decides where it fits.
      slots.unlock();
      surroundings = survey(used_slots);
      slots.lock();
      used_slots = used_window_slots(context.sessions);
    }
    // The placement is chosen under the slot lock, and the record that holds the slot is added
    // before the lock is released, so two starts cannot take the same slot.
    const auto placement = place_session_window(used_slots, surroundings, args);

    auto child_args = runtime::scrcpy_session_args(*connection_id, args, position_of(placement));
    const std::string command = session_command_text(child_args);
    auto options = runtime::scrcpy_spawn_options(*runtime_dir, std::move(child_args),
                                                 context.location.env.get("PATH"));
    // The full environment overwrites the options' environment; scrcpy_spawn_options was given
    // only its PATH.
    options.environment = context.location.env;
    // The exit stops the sessions it finds; one spawned after that would outlive it.
    // A device deleted meanwhile has had its sessions stopped; one spawned now would run on unseen.
    const auto pass = context.start_locks.pass_to_spawn(device.id);
    // Retired means the device was removed; any other refusal here means the application is
    // exiting.
    if (!pass && pass.error() == SessionStartLocks::SpawnRefusal::Retired) {
      return std::unexpected(session_error("session.deviceNotFound"));
    }
    if (!pass) return std::unexpected(session_error("session.startFailed", "启动 scrcpy 失败：应用正在退出"));
    auto child = platform::Child::spawn(options);
    if (!child) return std::unexpected(session_error("session.startFailed", "启动 scrcpy 失败：" + child.error()));

    // The process shares record.log, so the readers' output and the lines logged below land in the
    // same log.
    record.child = std::make_shared<SessionProcess>(std::move(*child), record.log,
                                                    session_log_target(device.alias));
    record.pid = static_cast<std::uint32_t>(record.child->pid());
    record.startedAt = platform::now_unix_ms();
    // startedAt is taken after the spawn, so a child with pid 1234 on device dev started at 5000
    // gets the id "dev#1234@5000".
    record.id = session_id_for(device.id, record.pid, record.startedAt);
    record.deviceId = device.id;
    record.alias = device.alias;
    record.connectionId = *connection_id;
    record.args = args;
    record.command = command;
    record.slot = placement.slot;
    record.windowX = placement.x;
    record.windowY = placement.y;
    record.arranged = placement.arranged;
    record.slotReused = placement.slotReused;
    record.arrangeSkip = placement.arrangeSkip;

    session_log_info(record, fmt::format("[会话启动] pid={} 命令：{}", record.pid, record.command));
    if (const auto note = placement_note(placement)) append_session_log(record, note->level, note->text);
    // The record is added while the slot lock is still held; adding it may prune older ended
    // sessions.
    add_session(context.sessions, record);
  }

  SessionStart started;
  started.slotReused = record.slotReused;
  started.sessionId = record.id;
  // The save runs after the slot lock is released; the session already runs, so a failure becomes
  // a warning and the start still succeeds.
  if (const auto failed = save_start_time(context, device, record.startedAt)) {
    config::log_warn("session", fmt::format("会话已启动，但最近启动时间未能保存（{}）：{}",
                                            platform::printable_text(device.alias),
                                            platform::printable_text(*failed)));
    started.warning = session_error("session.timeSaveFailed", *failed);
  } else {
    // The device status is emitted only after a successful save.
    device::emit_device_status(statuses);
  }
  return started;
}

}  // namespace vantrel::session
