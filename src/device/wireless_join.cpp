/*
 * Joins a device over adb at a network address and records it in the configuration.
 * connect_wireless_device runs adb connect, refreshes the tracker, emits a status event and checks
 * that the target is listed online. It then reads the model for a default name. Inside one
 * configuration update, it either moves a known Wi-Fi device with the same ip to the new port or
 * adds a new Wi-Fi device. join_wireless only trims the ip before handing over, and pairing ends
 * in the same function.
 */
#include "device/wireless_join.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "config/device_list.hpp"
#include "config/logger.hpp"
#include "device/log_target.hpp"
#include "device/tracker_state.hpp"
#include "device/wifi_port_change.hpp"
#include "platform/printable_text.hpp"
#include "platform/unicode_space.hpp"
#include "runtime/adb_tool.hpp"

namespace vantrel::device {
namespace {

std::string trimmed(std::string_view text) { return std::string(platform::trim_unicode_whitespace(text)); }

// Runs the runtime's adb program for the model under the context's stop token; a failed run and a
// blank answer both give none, and the caller then falls back to the ip.
std::optional<std::string> read_model(WirelessContext& context, const std::filesystem::path& runtime_dir,
                                      const std::string& target) {
  const auto output = runtime::run_adb_with_timeout(runtime::adb_program(runtime_dir),
                                                    runtime::adb_model_command(target), context.adb.env,
                                                    {.stop = context.stop});
  if (!output) return std::nullopt;
  std::string model = trimmed(*output);
  if (model.empty()) return std::nullopt;
  return model;
}

// Compares each Wi-Fi device's trimmed stored ip with the ip as given; the first match wins, and
// devices of other kinds with the same ip are ignored.
const config::Device* wifi_device_with_ip(const config::AppConfig& config, std::string_view ip) {
  auto found = std::ranges::find_if(config.devices, [&](const config::Device& device) {
    return device.kind == "wifi" && platform::trim_unicode_whitespace(device.ip) == ip;
  });
  return found == config.devices.end() ? nullptr : &*found;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const WirelessJoin& join) {
  out = nlohmann::ordered_json::object();
  out["deviceId"] = join.deviceId;
  out["alias"] = join.alias;
  out["connectionId"] = join.connectionId;
}

std::expected<WirelessJoin, config::UserError> connect_wireless_device(WirelessContext& context,
                                                                       const std::filesystem::path& runtime_dir,
                                                                       const std::string& ip, std::uint16_t port,
                                                                       const std::optional<std::string>& alias) {
  const std::string target = fmt::format("{}:{}", ip, port);
  const auto connected = adb_connect(runtime_dir, target, context.adb.env);
  if (!connected) return std::unexpected(config::make_user_error("wireless.connectFailed", connected.error()));

  // Refreshing before the status event means the emitted statuses already reflect this connect.
  refresh_transports(context.adb, context.statuses.tracker);
  emit_device_status(context.statuses);
  // A failed listing counts as an empty set, so the online check below then refuses the join.
  const auto online = list_transports(context.adb).value_or(std::set<std::string>{});
  if (!online.contains(target)) {
    // Succeeding at adb connect did not put the target online, so adb's own output, when there is
    // any, becomes the error detail.
    const std::string output = trimmed(*connected);
    return std::unexpected(config::make_user_error("wireless.connectFailed", output.empty() ? "设备仍不可达" : output));
  }

  const auto model = read_model(context, runtime_dir, target);
  std::string chosen_alias = alias ? trimmed(*alias) : std::string();
  if (chosen_alias.empty()) chosen_alias = model.value_or(ip);

  WirelessJoin joined;
  joined.connectionId = target;
  bool added = false;
  // The lambda fills joined and added by reference as a side effect; they are only meaningful when
  // written succeeds.
  auto written = context.config_writer.update_config_file(
      [&](config::AppConfig& copy) -> config::ChangeOutcome {
        // An existing device keeps its id and stored alias, and any alias given in this call is
        // ignored for it.
        if (const config::Device* known = wifi_device_with_ip(copy, ip)) {
          joined.deviceId = known->id;
          joined.alias = known->alias;
          // The same checks as every other port change: a port in range, no connection id twice.
          return validate_wifi_port_change(copy.devices, known->id, port);
        }
        config::Device device{"", chosen_alias, "wifi", "", ip, port, std::nullopt};
        // upsert_device's result, not a field set above, becomes the reported device id; a
        // rejection is reported as device.invalid with its text.
        auto stored = config::upsert_device(copy, device);
        if (!stored) return std::unexpected(config::make_user_error("device.invalid", stored.error()));
        joined.deviceId = *stored;
        joined.alias = chosen_alias;
        added = true;
        return {};
      });
  if (!written) return std::unexpected(written.error());

  // The flag picks the log line: a new registration names the id, while a port update names only
  // the alias and the address.
  if (added) {
    config::log_info(kLogTarget, fmt::format("无线设备已登记：「{}」（连接标识 {}:{}，id {}）",
                                             platform::printable_text(joined.alias), ip, port, joined.deviceId));
  } else {
    config::log_info(kLogTarget, fmt::format("无线设备端口已更新：「{}」→ {}:{}",
                                             platform::printable_text(joined.alias), ip, port));
  }
  // A second status event follows the configuration write, so listeners see the added or moved
  // device.
  emit_device_status(context.statuses);
  return joined;
}

std::expected<WirelessJoin, config::UserError> join_wireless(WirelessContext& context,
                                                             const std::filesystem::path& runtime_dir,
                                                             const JoinRequest& request) {
  return connect_wireless_device(context, runtime_dir, trimmed(request.ip), request.port, request.alias);
}

}  // namespace vantrel::device
