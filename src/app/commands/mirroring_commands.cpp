/*
 * Turns the mirroring commands into calls on the wireless and session-start contexts held by the
 * services. The scans share one cancel flag and the services' stop signal, and
 * cancel_wireless_scan sets that flag. Pairing and joining first confirm the scrcpy runtime is
 * ready and pass its directory on. Connect and disconnect go through the start context's sessions
 * and device statuses.
 */
#include "app/commands/mirroring_commands.hpp"

#include "device/subnet_sweep.hpp"
#include "device/tracker_state.hpp"
#include "device/wireless_scan.hpp"
#include "session/runtime_readiness.hpp"

namespace vantrel::app::commands {
namespace {

// Both accessors dereference without a check; the commands expect the contexts to be set.
device::WirelessContext& wireless(CommandServices& services) { return *services.mirroring.wireless; }
session::SessionStartContext& session_start(CommandServices& services) { return *services.mirroring.start; }

}  // namespace

CommandResult scan_wireless(CommandServices& services) {
  auto& context = wireless(services);
  // The scan's result is wrapped directly as JSON, so this command has no error answer.
  return Json(device::scan_wireless(context.adb, services.config, services.flags.wireless_scan_cancel,
                                    device::wireless_scan_polling(), services.stop));
}

CommandResult scan_wireless_ports(CommandServices& services) {
  auto& context = wireless(services);
  device::SubnetSweep sweep;
  // The sweep checks runtime readiness itself when it runs, through this callback.
  sweep.runtime_ready = [&services] { return session::check_runtime_ready(services.location, services.config); };
  sweep.adb_server = context.adb;
  // Refreshing re-reads the transports into the tracker first and then emits the device status, so
  // the emitted status reflects the refresh.
  sweep.refresh_device_status = [&context] {
    device::refresh_transports(context.adb, context.statuses.tracker);
    device::emit_device_status(context.statuses);
  };
  return to_command_result(
      device::scan_wireless_ports(sweep, services.config, services.flags.wireless_scan_cancel, services.stop));
}

CommandResult scan_pairing_targets(CommandServices& services) {
  return to_command_result(device::scan_pairing_targets(wireless(services).adb, services.flags.wireless_scan_cancel,
                                                        device::pairing_scan_polling(), services.stop));
}

CommandResult cancel_wireless_scan(CommandServices& services) {
  // Only running scans are cancelled; the answer is null either way.
  services.flags.wireless_scan_cancel.cancel_running();
  return Json(nullptr);
}

CommandResult pair_wireless(CommandServices& services, device::PairRequest request) {
  // An unready runtime is answered before any pairing work starts; otherwise the ready directory
  // is passed to pair_wireless.
  auto runtime_dir = session::check_runtime_ready(services.location, services.config);
  if (!runtime_dir) return command_error(std::move(runtime_dir.error()));
  return to_command_result(device::pair_wireless(wireless(services), *runtime_dir, request));
}

CommandResult join_wireless(CommandServices& services, device::JoinRequest request) {
  auto runtime_dir = session::check_runtime_ready(services.location, services.config);
  if (!runtime_dir) return command_error(std::move(runtime_dir.error()));
  return to_command_result(device::join_wireless(wireless(services), *runtime_dir, request));
}

CommandResult connect_device(CommandServices& services, session::ConnectRequest request) {
  return to_command_result(session::connect_device(session_start(services), request));
}

CommandResult connect_all(CommandServices& services, std::vector<session::ConnectRequest> requests) {
  // The outcome of the whole batch is wrapped as JSON, with no command error.
  return Json(session::connect_all(session_start(services), requests));
}

CommandResult disconnect_device(CommandServices& services, std::string device_id) {
  auto& start = session_start(services);
  // Uses the same session set and device statuses that connecting uses.
  return to_command_result(session::disconnect_device(start.sessions, start.wireless.statuses, device_id));
}

CommandResult disconnect_session(CommandServices& services, std::string session_id) {
  auto& start = session_start(services);
  return to_command_result(session::disconnect_session(start.sessions, start.wireless.statuses, session_id));
}

CommandResult disconnect_all(CommandServices& services) {
  auto& start = session_start(services);
  return Json(session::disconnect_all(start.sessions, start.wireless.statuses));
}

}  // namespace vantrel::app::commands
