/*
 * Declares the mirroring commands: Wi-Fi discovery, pairing and joining, and starting and stopping
 * sessions. Each takes the shared services and the decoded request, and answers with a command
 * result.
 */
#pragma once

#include <string>
#include <vector>

#include "app/commands/command_result.hpp"
#include "app/commands/command_services.hpp"
#include "device/wireless_join.hpp"
#include "device/wireless_pairing.hpp"
#include "session/session_commands.hpp"

namespace vantrel::app::commands {

// Discovery of Wi-Fi devices, pairing and joining them, and the shared cancel of scans.
CommandResult scan_wireless(CommandServices& services);
// Sweeps ports with a runtime-readiness check and a device-status refresh supplied as callbacks.
CommandResult scan_wireless_ports(CommandServices& services);
CommandResult scan_pairing_targets(CommandServices& services);
// Sets the cancel flag shared by all three scans; the answer is null.
CommandResult cancel_wireless_scan(CommandServices& services);
// Pairing and joining fail early when the scrcpy runtime is not ready.
CommandResult pair_wireless(CommandServices& services, device::PairRequest request);
CommandResult join_wireless(CommandServices& services, device::JoinRequest request);

// Starting and stopping mirroring sessions.
CommandResult connect_device(CommandServices& services, session::ConnectRequest request);
// Answers with the batch outcome as plain JSON rather than an error.
CommandResult connect_all(CommandServices& services, std::vector<session::ConnectRequest> requests);
CommandResult disconnect_device(CommandServices& services, std::string device_id);
CommandResult disconnect_session(CommandServices& services, std::string session_id);
// Answers with plain JSON, like connect_all.
CommandResult disconnect_all(CommandServices& services);

}  // namespace vantrel::app::commands
