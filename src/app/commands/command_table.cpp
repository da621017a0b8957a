/*
 * Builds the interface's command table, one row per command, each binding a name, a run mode and a
 * handler to the shared services and the command's argument readers. Inline rows answer on the
 * main thread during the dispatch, and get_env_status alone runs as a task. Blocking rows read
 * their arguments on a task thread and hand the handler to the blocking pool. Ordered rows are
 * read during the dispatch and queued on the serial queue. delete_device is the one staged row:
 * its begin step runs during the dispatch, its wait on the blocking pool and its configuration
 * edit on the ordered queue.
 */
#include "app/commands/command_table.hpp"

#include "app/commands/app_update_commands.hpp"
#include "app/commands/command_rows.hpp"
#include "app/commands/config_commands.hpp"
#include "app/commands/device_app_commands.hpp"
#include "app/commands/device_list_commands.hpp"
#include "app/commands/install_commands.hpp"
#include "app/commands/mirroring_args.hpp"
#include "app/commands/mirroring_commands.hpp"
#include "app/commands/proxy_commands.hpp"
#include "app/commands/session_log_commands.hpp"
#include "app/commands/window_commands.hpp"

namespace vantrel::app::commands {

// Every row's run callable keeps a reference to s. Each row's argument keys are its readers' keys
// in order: set_wifi_port lists "id" then "port", and its handler receives the id text and then
// the 32-bit port. A call whose "id" cannot be read is rejected with that reader's error before
// "port" is read. Rows with no readers take no arguments. list_system_fonts alone passes
// font_scan_failed. Every other blocking or ordered row answers blocking_work_failed when its work
// throws or never runs.
std::vector<shell::CommandRow> command_rows(CommandServices& s) {
  // In the interface's order. The version probe, the font scan, the checks, downloads and installs wait
  // on children and the network, so they run on the blocking pool rather than holding up a task thread.
  // So do the commands that write the configuration (a disk that stalls must not freeze the window);
  // these run one at a time in the order the page sent them, as two quick reorders or saves must end
  // with the later one. delete_device waits for the device's sessions to end beside that queue and only
  // then queues its edit, so a slow stop holds up no other edit.
  return {
      command_row(s, "get_compat_status", Runs::Blocking, get_compat_status),
      command_row(s, "get_scrcpy_dir", Runs::Inline, get_scrcpy_dir),
      command_row(s, "get_env_status", Runs::Task, get_env_status),
      command_row(s, "open_scrcpy_dir", Runs::Inline, open_scrcpy_dir),
      command_row(s, "set_scrcpy_dir", Runs::Ordered, set_scrcpy_dir, optional_text_arg("path")),
      command_row(s, "get_config", Runs::Inline, get_config),
      command_row(s, "save_config", Runs::Ordered, save_config, app_config_arg("config")),
      command_row(s, "get_config_read_failure", Runs::Inline, get_config_read_failure),
      command_row(s, "list_system_fonts", Runs::Blocking, list_system_fonts, font_scan_failed, bool_arg("refresh")),
      command_row(s, "get_device_status", Runs::Inline, get_device_status),
      command_row(s, "add_device", Runs::Ordered, add_device, device_arg("device")),
      command_row(s, "rename_device", Runs::Ordered, rename_device, text_arg("id"), text_arg("alias")),
      command_row(s, "set_wifi_port", Runs::Ordered, set_wifi_port, text_arg("id"), u32_arg("port")),
      staged_row(s, "delete_device", begin_delete_device, delete_device, text_arg("id")),
      command_row(s, "set_device_sort_mode", Runs::Ordered, set_device_sort_mode, text_arg("mode")),
      command_row(s, "set_device_sort_direction", Runs::Ordered, set_device_sort_direction, text_arg("mode"),
                  text_arg("direction")),
      command_row(s, "reorder_devices", Runs::Ordered, reorder_devices, text_list_arg("orderedIds")),
      command_row(s, "scan_wireless", Runs::Blocking, scan_wireless),
      command_row(s, "scan_wireless_ports", Runs::Blocking, scan_wireless_ports),
      command_row(s, "scan_pairing_targets", Runs::Blocking, scan_pairing_targets),
      command_row(s, "cancel_wireless_scan", Runs::Inline, cancel_wireless_scan),
      command_row(s, "pair_wireless", Runs::Blocking, pair_wireless, pair_request_arg("request")),
      command_row(s, "join_wireless", Runs::Blocking, join_wireless, join_request_arg("request")),
      command_row(s, "connect_device", Runs::Blocking, connect_device, connect_request_arg("request")),
      command_row(s, "connect_all", Runs::Blocking, connect_all, connect_requests_arg("requests")),
      command_row(s, "disconnect_device", Runs::Blocking, disconnect_device, text_arg("deviceId")),
      command_row(s, "disconnect_session", Runs::Blocking, disconnect_session, text_arg("sessionId")),
      command_row(s, "disconnect_all", Runs::Blocking, disconnect_all),
      command_row(s, "list_device_apps", Runs::Blocking, list_device_apps, text_arg("deviceId")),
      command_row(s, "open_app", Runs::Blocking, open_app, open_app_request_arg("request")),
      command_row(s, "list_sessions", Runs::Inline, list_sessions),
      command_row(s, "get_session_log", Runs::Inline, get_session_log, text_arg("sessionId")),
      command_row(s, "clear_session_log", Runs::Inline, clear_session_log, text_arg("sessionId")),
      command_row(s, "get_proxy_list", Runs::Inline, get_proxy_list),
      command_row(s, "add_proxy_address", Runs::Ordered, add_proxy_address, text_arg("url")),
      command_row(s, "remove_proxy_address", Runs::Ordered, remove_proxy_address, text_arg("url")),
      command_row(s, "check_update", Runs::Blocking, check_update),
      command_row(s, "start_scrcpy_install", Runs::Blocking, start_scrcpy_install, text_arg("mode")),
      command_row(s, "confirm_scrcpy_install", Runs::Blocking, confirm_scrcpy_install),
      command_row(s, "cancel_scrcpy_install", Runs::Inline, cancel_scrcpy_install),
      command_row(s, "switch_scrcpy_channel", Runs::Inline, switch_scrcpy_channel),
      command_row(s, "check_app_update", Runs::Blocking, check_app_update),
      command_row(s, "start_app_update", Runs::Blocking, start_app_update),
      command_row(s, "cancel_app_update", Runs::Inline, cancel_app_update),
      command_row(s, "switch_app_update_channel", Runs::Inline, switch_app_update_channel),
      command_row(s, "apply_app_update", Runs::Inline, apply_app_update),
      command_row(s, "open_external_link", Runs::Inline, open_external_link, text_arg("link")),
      command_row(s, "open_log_dir", Runs::Inline, open_log_dir),
      command_row(s, "bring_main_window_to_front", Runs::Inline, bring_main_window_to_front),
      command_row(s, "get_tray_status", Runs::Inline, get_tray_status),
      command_row(s, "set_tray_icon_style", Runs::Inline, set_tray_icon_style, text_arg("style")),
      command_row(s, "set_tray_menu_labels", Runs::Inline, set_tray_menu_labels, text_arg("show"), text_arg("quit")),
      command_row(s, "set_tray_hidden", Runs::Inline, set_tray_hidden, bool_arg("hidden")),
      command_row(s, "mark_app_exiting", Runs::Inline, mark_app_exiting),
      command_row(s, "get_local_control_status", Runs::Inline, get_local_control_status),
      command_row(s, "open_local_control_docs", Runs::Inline, open_local_control_docs),
      command_row(s, "open_tovu_project_page", Runs::Inline, open_tovu_project_page),
  };
}

}  // namespace vantrel::app::commands
