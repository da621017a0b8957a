/*
 * Implements the device-list commands as edits through the configuration writer. Each command
 * hands the writer a lambda that changes the copy or refuses. It then logs, signals device status,
 * and answers with either the saved configuration or the list snapshot. Values captured inside a
 * lambda (stored, renamed, changed, removed) are read only after the save succeeded. Deleting is
 * split in two: the device's sessions end first, then an ordered step edits the configuration only
 * if it can still claim the pending ticket.
 */
#include "app/commands/device_list_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "config/config_json.hpp"
#include "config/device_list.hpp"
#include "platform/unicode_space.hpp"

namespace vantrel::app::commands {

namespace {

using Refusal = std::unexpected<config::UserError>;

// The common refusal for malformed device input: the device.invalid error with a detail text.
config::UserError invalid_device(std::string_view detail) {
  return config::user_error_with_detail(config::make_user_error("device.invalid"), detail);
}

Refusal refuse(config::UserError error) { return Refusal(std::move(error)); }

using EditOutcome = config::ChangeOutcome;

// Every edit in this file goes through this single call to the configuration writer.
std::expected<config::AppConfig, config::UserError> edit_config(CommandServices& services,
                                                                const config::ConfigChange& change) {
  return services.config_writer.update_config_file(change);
}

// The criterion's direction in the preferences: status, name or lastConnected.
std::string* sort_direction_of(config::DeviceList& list, std::string_view mode) {
  if (mode == "status") return &list.directions.status;
  if (mode == "name") return &list.directions.name;
  if (mode == "lastConnected") return &list.directions.lastConnected;
  // "manual" has no direction and falls through to null, which set_device_sort_direction turns
  // into a refusal.
  return nullptr;
}

// True only when ids holds each configured device exactly once. With devices {a, b}: [a, a] fails
// on the repeat, [a, c] fails on the unknown c, and [a] fails on the count.
bool is_permutation_of_devices(const config::AppConfig& config, const std::vector<std::string>& ids) {
  if (ids.size() != config.devices.size()) return false;
  // The views point into ids, which outlives the set.
  std::set<std::string_view> seen;
  for (const auto& id : ids) {
    if (!seen.insert(id).second) return false;
    if (config::find_device(config.devices, id) == nullptr) return false;
  }
  return true;
}

void emit_device_status(CommandServices& services) {
  // The status callback is optional; when it is unset, nothing is emitted.
  if (services.devices.emit_device_status) services.devices.emit_device_status();
}

}  // namespace

Json device_list_snapshot(const config::AppConfig& config) {
  Json snapshot = Json::object();
  snapshot["devices"] = Json(config.devices);
  snapshot["deviceList"] = Json(config.deviceList);
  return snapshot;
}

CommandResult add_device(CommandServices& services, config::Device device) {
  std::optional<config::Device> stored;
  auto saved = edit_config(services, [&](config::AppConfig& copy) -> EditOutcome {
    // upsert_device yields the stored id or a detail text, and the detail becomes a device.invalid
    // refusal.
    auto id = config::upsert_device(copy, device);
    if (!id) return refuse(invalid_device(id.error()));
    // Copies the device as it sits in the copy after the upsert, so the log shows what was
    // actually saved.
    stored = *config::find_device(copy.devices, *id);
    return {};
  });
  if (!saved) return command_error(std::move(saved.error()));
  // Logged only after the save succeeded, which is the only path where stored has been set.
  config::log_device_change("新增", *stored);
  emit_device_status(services);
  return config::respond_app_config(*saved);
}

CommandResult rename_device(CommandServices& services, std::string id, std::string alias) {
  // Trimming happens before the edit, so an all-blank name is refused without starting one.
  const std::string trimmed(platform::trim_unicode_whitespace(alias));
  if (trimmed.empty()) return command_error(invalid_device("设备名称不能为空"));
  std::optional<config::Device> renamed;
  auto saved = edit_config(services, [&](config::AppConfig& copy) -> EditOutcome {
    config::Device* device = config::find_device(copy.devices, id);
    if (device == nullptr) return refuse(config::make_user_error("device.notFound"));
    device->alias = trimmed;
    renamed = *device;
    return {};
  });
  if (!saved) return command_error(std::move(saved.error()));
  config::log_device_change("修改", *renamed);
  return config::respond_app_config(*saved);
}

CommandResult set_wifi_port(CommandServices& services, std::string id, std::uint32_t port) {
  std::optional<config::Device> changed;
  auto saved = edit_config(services, [&](config::AppConfig& copy) -> EditOutcome {
    // No other line here writes the port; the device is recorded for the log only after
    // validate_wifi_port_change has run on the copy.
    if (auto checked = services.devices.validate_wifi_port_change(copy, id, port); !checked) {
      return refuse(std::move(checked.error()));
    }
    if (const config::Device* device = config::find_device(copy.devices, id)) changed = *device;
    return {};
  });
  if (!saved) return command_error(std::move(saved.error()));
  // changed stays unset if the id is not found after validation, hence the guarded log.
  if (changed) config::log_device_change("修改端口", *changed);
  // The transports are refreshed only after the saved edit and before the status is emitted.
  if (services.devices.refresh_transports) services.devices.refresh_transports();
  emit_device_status(services);
  return config::respond_app_config(*saved);
}

config::PendingDeletes::Ticket begin_delete_device(CommandServices& services, const std::string& id) {
  return services.pending_deletes.add(id);
}

Staged delete_device(CommandServices& services, config::PendingDeletes::Ticket pending, std::string id) {
  // The sessions end before any configuration edit. If that fails, the answer is
  // session.stopFailed with the reason, and the configuration is left unedited.
  auto ended = services.devices.end_device_sessions(id);
  if (!ended) {
    return CommandResult(
        command_error(config::user_error_with_detail(config::make_user_error("session.stopFailed"), ended.error())));
  }
  // Still retired while the edit waits for its turn: no start of the device may begin before it is gone.
  return OrderedRest([&services, id = std::move(id), retired = std::move(*ended),
                      pending = std::move(pending)]() mutable -> CommandResult {
    // The exit has taken the delete over and saved the configuration without the device.
    if (!pending.claim()) return config::respond_app_config(services.config.copy());
    // The list may have changed while this step waited, so a device that is already gone is
    // refused as device.notFound.
    std::optional<config::Device> removed;
    auto saved = edit_config(services, [&](config::AppConfig& copy) -> EditOutcome {
      removed = config::remove_device(copy, id);
      if (!removed) return refuse(config::make_user_error("device.notFound"));
      return {};
    });
    if (!saved) return command_error(std::move(saved.error()));
    config::log_device_change("删除", *removed);
    emit_device_status(services);
    return config::respond_app_config(*saved);
  });
}

CommandResult set_device_sort_mode(CommandServices& services, std::string mode) {
  auto saved = edit_config(services, [&](config::AppConfig& copy) -> EditOutcome {
    // Only these four modes are accepted; anything else is refused and the copy is left as it was.
    if (mode != "manual" && mode != "status" && mode != "name" && mode != "lastConnected") {
      return refuse(invalid_device(fmt::format("排序方式不合法：{}", mode)));
    }
    copy.deviceList.sortMode = mode;
    return {};
  });
  // List-preference edits answer with the device snapshot rather than the whole configuration.
  return to_command_result(std::move(saved), device_list_snapshot);
}

CommandResult set_device_sort_direction(CommandServices& services, std::string mode, std::string direction) {
  auto saved = edit_config(services, [&](config::AppConfig& copy) -> EditOutcome {
    // The direction is checked before the mode: ("manual", "up") reports the bad direction, while
    // ("manual", "asc") reports that manual has no direction.
    if (direction != "asc" && direction != "desc") {
      return refuse(invalid_device(fmt::format("排序方向不合法：{}", direction)));
    }
    std::string* selected = sort_direction_of(copy.deviceList, mode);
    if (selected == nullptr) return refuse(invalid_device("手动排序没有升降序"));
    *selected = direction;
    return {};
  });
  return to_command_result(std::move(saved), device_list_snapshot);
}

CommandResult reorder_devices(CommandServices& services, std::vector<std::string> ordered_ids) {
  auto saved = edit_config(services, [&](config::AppConfig& copy) -> EditOutcome {
    // Refuses when the list changed since the interface read it; for example, a device added
    // meanwhile makes the counts differ.
    if (!is_permutation_of_devices(copy, ordered_ids))
      return refuse(invalid_device("设备列表已变化，请重试"));
    copy.deviceList.manualOrder = ordered_ids;
    // Setting the order by hand also switches the sort mode to manual, so the stored order is the
    // one in force.
    copy.deviceList.sortMode = "manual";
    return {};
  });
  return to_command_result(std::move(saved), device_list_snapshot);
}

}  // namespace vantrel::app::commands
