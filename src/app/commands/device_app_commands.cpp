/*
 * Connects the device-app commands to the app service's list and open functions, and decodes the
 * interface's open-app request. Each command first checks that its service function is set. It
 * then passes the service's result through to_command_result, and the app list becomes a JSON
 * array of entries.
 */
#include "app/commands/device_app_commands.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace vantrel::app::commands {
namespace {

// Detail text of the internal error a command answers with when its service function is not set.
constexpr std::string_view kNotWired = "设备应用服务尚未就绪";

}  // namespace

CommandResult list_device_apps(CommandServices& services, std::string device_id) {
  // An empty std::function means the app service is not wired; calling it would throw
  // std::bad_function_call.
  if (!services.apps.list) return command_error(config::internal_user_error(kNotWired));
  return to_command_result(services.apps.list(device_id), [](const std::vector<session::AppEntry>& apps) {
    Json list = Json::array();
    for (const session::AppEntry& entry : apps) list.push_back(entry);
    return list;
  });
}

CommandResult open_app(CommandServices& services, session::OpenAppRequest request) {
  if (!services.apps.open) return command_error(config::internal_user_error(kNotWired));
  return to_command_result(services.apps.open(request));
}

std::expected<session::OpenAppRequest, std::string> decode_open_app_request(const Args& value) {
  // The message names the value's JSON kind, so a list or a number is reported by what it is.
  if (!value.is_object()) {
    return std::unexpected(
        fmt::format("invalid type: {}, expected struct OpenAppRequest", describe_json_value(value)));
  }
  // A value of the wrong type is named before a missing key, as the fields are met.
  constexpr std::array<std::string_view, 4> kKeys = {"deviceId", "packageName", "mode", "args"};
  session::OpenAppRequest request;
  // The three text targets line up by index with the first three keys; "args", the fourth key, is
  // read as a list below.
  std::array<std::string*, 3> texts = {&request.deviceId, &request.packageName, &request.mode};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (const Args* field = find_argument(value, kKeys[i])) {
      auto text = decode_text(*field);
      if (!text) return std::unexpected(text.error());
      *texts[i] = std::move(*text);
    }
  }
  if (const Args* field = find_argument(value, kKeys[3])) {
    auto args = decode_text_list(*field);
    if (!args) return std::unexpected(args.error());
    request.args = std::move(*args);
  }
  // Runs only after every present field has decoded. For {"deviceId": 5}, the type error on
  // deviceId is reported, not the missing packageName. Missing keys are reported in kKeys order.
  for (std::string_view key : kKeys) {
    if (find_argument(value, key) == nullptr) return std::unexpected(fmt::format("missing field `{}`", key));
  }
  return request;
}

}  // namespace vantrel::app::commands
