// Typed calls of the core's commands and events, and the shell operations the frame uses, all through
// one bridge. Rejections carry the command's error value unchanged (see CommandError).
import { createShellOperations, invokeOn, listenOn, type ShellBridge, type Unlisten } from "../host";
import type { CommandArgs, CommandName, CommandResult, CoreEventName, CoreEvents } from "./commands";
import type {
  AppConfig,
  ConnectRequest,
  Device,
  DirectedSortMode,
  ExternalLink,
  InstallMode,
  JoinRequest,
  OpenAppRequest,
  PairRequest,
  SortDirection,
  SortMode,
  TrayIconStyle,
} from "./types";

export function createApi(bridge: ShellBridge) {
  function call<C extends CommandName>(
    command: C,
    ...args: CommandArgs<C> extends Record<string, never> ? [] : [CommandArgs<C>]
  ): Promise<CommandResult<C>> {
    return invokeOn<CommandResult<C>>(bridge, command, args[0]);
  }

  function on<E extends CoreEventName>(event: E, handler: (payload: CoreEvents[E]) => void): Promise<Unlisten> {
    return listenOn<CoreEvents[E]>(bridge, event, handler);
  }

  return {
    ...createShellOperations(bridge),

    // configuration, environment and fonts
    getCompatStatus: () => call("get_compat_status"),
    getEnvStatus: () => call("get_env_status"),
    openScrcpyDir: () => call("open_scrcpy_dir"),
    setScrcpyDir: (path: string | null) => call("set_scrcpy_dir", { path }),
    getConfig: () => call("get_config"),
    saveConfig: (config: AppConfig) => call("save_config", { config }),
    getConfigReadFailure: () => call("get_config_read_failure"),
    listSystemFonts: (refresh: boolean) => call("list_system_fonts", { refresh }),

    // devices and statuses
    getDeviceStatus: () => call("get_device_status"),
    addDevice: (device: Device) => call("add_device", { device }),
    renameDevice: (id: string, alias: string) => call("rename_device", { id, alias }),
    setWifiPort: (id: string, port: number) => call("set_wifi_port", { id, port }),
    deleteDevice: (id: string) => call("delete_device", { id }),
    setDeviceSortMode: (mode: SortMode) => call("set_device_sort_mode", { mode }),
    setDeviceSortDirection: (mode: DirectedSortMode, direction: SortDirection) =>
      call("set_device_sort_direction", { mode, direction }),
    reorderDevices: (orderedIds: string[]) => call("reorder_devices", { orderedIds }),

    // wireless
    scanWireless: () => call("scan_wireless"),
    scanWirelessPorts: () => call("scan_wireless_ports"),
    scanPairingTargets: () => call("scan_pairing_targets"),
    cancelWirelessScan: () => call("cancel_wireless_scan"),
    pairWireless: (request: PairRequest) => call("pair_wireless", { request }),
    joinWireless: (request: JoinRequest) => call("join_wireless", { request }),

    // sessions, apps and logs
    connectDevice: (request: ConnectRequest) => call("connect_device", { request }),
    connectAll: (requests: ConnectRequest[]) => call("connect_all", { requests }),
    disconnectDevice: (deviceId: string) => call("disconnect_device", { deviceId }),
    disconnectSession: (sessionId: string) => call("disconnect_session", { sessionId }),
    disconnectAll: () => call("disconnect_all"),
    listDeviceApps: (deviceId: string) => call("list_device_apps", { deviceId }),
    openApp: (request: OpenAppRequest) => call("open_app", { request }),
    listSessions: () => call("list_sessions"),
    getSessionLog: (sessionId: string) => call("get_session_log", { sessionId }),
    clearSessionLog: (sessionId: string) => call("clear_session_log", { sessionId }),
    openLogDir: () => call("open_log_dir"),

    // download proxies
    getProxyList: () => call("get_proxy_list"),
    addProxyAddress: (url: string) => call("add_proxy_address", { url }),
    removeProxyAddress: (url: string) => call("remove_proxy_address", { url }),

    // runtime install and application update
    checkUpdate: () => call("check_update"),
    startScrcpyInstall: (mode: InstallMode) => call("start_scrcpy_install", { mode }),
    confirmScrcpyInstall: () => call("confirm_scrcpy_install"),
    cancelScrcpyInstall: () => call("cancel_scrcpy_install"),
    switchScrcpyChannel: () => call("switch_scrcpy_channel"),
    checkAppUpdate: () => call("check_app_update"),
    startAppUpdate: () => call("start_app_update"),
    cancelAppUpdate: () => call("cancel_app_update"),
    switchAppUpdateChannel: () => call("switch_app_update_channel"),
    applyAppUpdate: () => call("apply_app_update"),

    // window, tray, links and local control
    openExternalLink: (link: ExternalLink) => call("open_external_link", { link }),
    bringMainWindowToFront: () => call("bring_main_window_to_front"),
    getTrayStatus: () => call("get_tray_status"),
    setTrayIconStyle: (style: TrayIconStyle) => call("set_tray_icon_style", { style }),
    setTrayMenuLabels: (show: string, quit: string) => call("set_tray_menu_labels", { show, quit }),
    setTrayHidden: (hidden: boolean) => call("set_tray_hidden", { hidden }),
    markAppExiting: () => call("mark_app_exiting"),
    getLocalControlStatus: () => call("get_local_control_status"),
    openLocalControlDocs: () => call("open_local_control_docs"),
    openTovuProjectPage: () => call("open_tovu_project_page"),

    // the six events
    onDeviceStatus: (handler: (payload: CoreEvents["device-status"]) => void) => on("device-status", handler),
    onSessionChanged: (handler: (payload: CoreEvents["session-changed"]) => void) => on("session-changed", handler),
    onInstallProgress: (handler: (payload: CoreEvents["scrcpy-install-progress"]) => void) =>
      on("scrcpy-install-progress", handler),
    onAppUpdateProgress: (handler: (payload: CoreEvents["app-update-progress"]) => void) =>
      on("app-update-progress", handler),
    onLocalControlStatus: (handler: (payload: CoreEvents["local-control-status"]) => void) =>
      on("local-control-status", handler),
    onTrayQuitRequested: (handler: () => void) => on("tray-quit-requested", () => handler()),
  };
}

export type Api = ReturnType<typeof createApi>;
