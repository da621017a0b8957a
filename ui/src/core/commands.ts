// The core's commands as the interface calls them: for each name, the argument object it sends and the
// answer it gets. 56 of the core's 57 commands: the interface never asks for `get_scrcpy_dir`.
import type {
  AppConfig,
  AppEntry,
  AppUpdateCheck,
  AppUpdateOutcome,
  AppUpdateProgress,
  CompatStatus,
  ConfigAnswer,
  ConfigReadFailure,
  ConnectRequest,
  ConnectResult,
  Device,
  DeviceListSnapshot,
  DeviceStatusPayload,
  DirectedSortMode,
  DiscoveredDevice,
  EnvStatus,
  ExternalLink,
  InstallMode,
  InstallOutcome,
  InstallProgress,
  JoinRequest,
  OpenAppRequest,
  OpenAppResult,
  PairingTarget,
  PairRequest,
  ProxyList,
  RuntimeStatus,
  SessionInfo,
  SortDirection,
  SortMode,
  SystemFont,
  TrayIconStyle,
  UpdateInfo,
  WirelessJoin,
  WirelessScan,
} from "./types";

type None = Record<string, never>;

interface Command<Args, Result> {
  args: Args;
  result: Result;
}

export interface Commands {
  // configuration, environment and fonts
  get_compat_status: Command<None, CompatStatus>;
  get_env_status: Command<None, EnvStatus>;
  open_scrcpy_dir: Command<None, null>;
  set_scrcpy_dir: Command<{ path: string | null }, AppConfig>;
  get_config: Command<None, ConfigAnswer>;
  save_config: Command<{ config: AppConfig }, null>;
  get_config_read_failure: Command<None, ConfigReadFailure | null>;
  list_system_fonts: Command<{ refresh: boolean }, SystemFont[]>;
  // devices and statuses
  get_device_status: Command<None, DeviceStatusPayload>;
  add_device: Command<{ device: Device }, AppConfig>;
  rename_device: Command<{ id: string; alias: string }, AppConfig>;
  set_wifi_port: Command<{ id: string; port: number }, AppConfig>;
  delete_device: Command<{ id: string }, AppConfig>;
  set_device_sort_mode: Command<{ mode: SortMode }, DeviceListSnapshot>;
  set_device_sort_direction: Command<{ mode: DirectedSortMode; direction: SortDirection }, DeviceListSnapshot>;
  reorder_devices: Command<{ orderedIds: string[] }, DeviceListSnapshot>;
  // wireless
  scan_wireless: Command<None, WirelessScan>;
  scan_wireless_ports: Command<None, DiscoveredDevice[]>;
  scan_pairing_targets: Command<None, PairingTarget[]>;
  cancel_wireless_scan: Command<None, null>;
  pair_wireless: Command<{ request: PairRequest }, WirelessJoin>;
  join_wireless: Command<{ request: JoinRequest }, WirelessJoin>;
  // sessions, apps and logs
  connect_device: Command<{ request: ConnectRequest }, ConnectResult>;
  connect_all: Command<{ requests: ConnectRequest[] }, ConnectResult>;
  disconnect_device: Command<{ deviceId: string }, SessionInfo[]>;
  disconnect_session: Command<{ sessionId: string }, SessionInfo[]>;
  disconnect_all: Command<None, SessionInfo[]>;
  list_device_apps: Command<{ deviceId: string }, AppEntry[]>;
  open_app: Command<{ request: OpenAppRequest }, OpenAppResult>;
  list_sessions: Command<None, SessionInfo[]>;
  get_session_log: Command<{ sessionId: string }, string>;
  clear_session_log: Command<{ sessionId: string }, null>;
  // download proxies
  get_proxy_list: Command<None, ProxyList>;
  add_proxy_address: Command<{ url: string }, ProxyList>;
  remove_proxy_address: Command<{ url: string }, ProxyList>;
  // runtime install and application update
  check_update: Command<None, UpdateInfo>;
  start_scrcpy_install: Command<{ mode: InstallMode }, InstallOutcome>;
  confirm_scrcpy_install: Command<None, InstallOutcome>;
  cancel_scrcpy_install: Command<None, null>;
  switch_scrcpy_channel: Command<None, null>;
  check_app_update: Command<None, AppUpdateCheck>;
  start_app_update: Command<None, AppUpdateOutcome>;
  cancel_app_update: Command<None, null>;
  switch_app_update_channel: Command<None, null>;
  apply_app_update: Command<None, null>;
  // window, tray, links and local control
  open_external_link: Command<{ link: ExternalLink }, null>;
  open_log_dir: Command<None, null>;
  bring_main_window_to_front: Command<None, null>;
  get_tray_status: Command<None, boolean>;
  set_tray_icon_style: Command<{ style: TrayIconStyle }, null>;
  set_tray_menu_labels: Command<{ show: string; quit: string }, null>;
  set_tray_hidden: Command<{ hidden: boolean }, null>;
  mark_app_exiting: Command<None, null>;
  get_local_control_status: Command<None, RuntimeStatus>;
  open_local_control_docs: Command<None, null>;
  open_tovu_project_page: Command<None, null>;
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandResult<C extends CommandName> = Commands[C]["result"];

// The six events the core pushes, with their payloads.
export interface CoreEvents {
  "device-status": DeviceStatusPayload;
  "session-changed": SessionInfo[];
  "scrcpy-install-progress": InstallProgress;
  "app-update-progress": AppUpdateProgress;
  "local-control-status": RuntimeStatus;
  "tray-quit-requested": null;
}

export type CoreEventName = keyof CoreEvents;

// Every command name above, in the order of the core's command table.
export const commandNames = [
  "get_compat_status",
  "get_env_status",
  "open_scrcpy_dir",
  "set_scrcpy_dir",
  "get_config",
  "save_config",
  "get_config_read_failure",
  "list_system_fonts",
  "get_device_status",
  "add_device",
  "rename_device",
  "set_wifi_port",
  "delete_device",
  "set_device_sort_mode",
  "set_device_sort_direction",
  "reorder_devices",
  "scan_wireless",
  "scan_wireless_ports",
  "scan_pairing_targets",
  "cancel_wireless_scan",
  "pair_wireless",
  "join_wireless",
  "connect_device",
  "connect_all",
  "disconnect_device",
  "disconnect_session",
  "disconnect_all",
  "list_device_apps",
  "open_app",
  "list_sessions",
  "get_session_log",
  "clear_session_log",
  "get_proxy_list",
  "add_proxy_address",
  "remove_proxy_address",
  "check_update",
  "start_scrcpy_install",
  "confirm_scrcpy_install",
  "cancel_scrcpy_install",
  "switch_scrcpy_channel",
  "check_app_update",
  "start_app_update",
  "cancel_app_update",
  "switch_app_update_channel",
  "apply_app_update",
  "open_external_link",
  "open_log_dir",
  "bring_main_window_to_front",
  "get_tray_status",
  "set_tray_icon_style",
  "set_tray_menu_labels",
  "set_tray_hidden",
  "mark_app_exiting",
  "get_local_control_status",
  "open_local_control_docs",
  "open_tovu_project_page",
] as const satisfies readonly CommandName[];

// Fails to compile when a command of the map is missing from the list.
type Unlisted = Exclude<CommandName, (typeof commandNames)[number]>;
type ExpectNone<T extends never> = T;
export type EveryCommandListed = ExpectNone<Unlisted>;
