#pragma once

#include <expected>
#include <string>

#include "app/commands/command_args.hpp"
#include "app/commands/command_result.hpp"
#include "app/commands/command_services.hpp"
#include "session/open_app_records.hpp"

namespace vantrel::app::commands {

// A device's apps as scrcpy lists them, and opening one of them; both block on the device.
CommandResult list_device_apps(CommandServices& services, std::string device_id);
CommandResult open_app(CommandServices& services, session::OpenAppRequest request);

// The interface's open-app request: deviceId, packageName and mode as text, args as a list of texts, all
// required; other keys are ignored.
std::expected<session::OpenAppRequest, std::string> decode_open_app_request(const Args& value);
constexpr ArgReader<session::OpenAppRequest> open_app_request_arg(std::string_view key) {
  return {key, decode_open_app_request};
}

}  // namespace vantrel::app::commands
