import { describe, expect, it } from "vitest";
import { createApi, type Api } from "./api";
import { commandNames } from "./commands";
import type { ConnectRequest, Device, JoinRequest, OpenAppRequest, PairRequest } from "./types";
import { sampleConfig } from "../testing/defaultAnswers";
import { createFakeHost, fail, ok } from "../testing/fakeHost";

const config = sampleConfig();
const device: Device = { ...config.devices[0], id: "" };
const connect: ConnectRequest = { deviceId: "dev-1", args: ["--max-size", "1920"] };
const pair: PairRequest = { address: "192.168.1.40:37123", code: "123456", alias: "Tab" };
const join: JoinRequest = { ip: "192.168.1.40", port: 5555, alias: null };
const openApp: OpenAppRequest = { deviceId: "dev-1", packageName: "com.android.chrome", mode: "newWindow", args: [] };

// Each api function with the command it sends and the exact argument object.
const rows: Array<[string, (api: Api) => Promise<unknown>, string, object]> = [
  ["getCompatStatus", (api) => api.getCompatStatus(), "get_compat_status", {}],
  ["getEnvStatus", (api) => api.getEnvStatus(), "get_env_status", {}],
  ["openScrcpyDir", (api) => api.openScrcpyDir(), "open_scrcpy_dir", {}],
  ["setScrcpyDir", (api) => api.setScrcpyDir("/opt/scrcpy"), "set_scrcpy_dir", { path: "/opt/scrcpy" }],
  ["setScrcpyDir null", (api) => api.setScrcpyDir(null), "set_scrcpy_dir", { path: null }],
  ["getConfig", (api) => api.getConfig(), "get_config", {}],
  ["saveConfig", (api) => api.saveConfig(config), "save_config", { config }],
  ["getConfigReadFailure", (api) => api.getConfigReadFailure(), "get_config_read_failure", {}],
  ["listSystemFonts", (api) => api.listSystemFonts(true), "list_system_fonts", { refresh: true }],
  ["getDeviceStatus", (api) => api.getDeviceStatus(), "get_device_status", {}],
  ["addDevice", (api) => api.addDevice(device), "add_device", { device }],
  ["renameDevice", (api) => api.renameDevice("dev-1", "Desk"), "rename_device", { id: "dev-1", alias: "Desk" }],
  ["setWifiPort", (api) => api.setWifiPort("dev-2", 5556), "set_wifi_port", { id: "dev-2", port: 5556 }],
  ["deleteDevice", (api) => api.deleteDevice("dev-1"), "delete_device", { id: "dev-1" }],
  ["setDeviceSortMode", (api) => api.setDeviceSortMode("status"), "set_device_sort_mode", { mode: "status" }],
  [
    "setDeviceSortDirection",
    (api) => api.setDeviceSortDirection("name", "desc"),
    "set_device_sort_direction",
    { mode: "name", direction: "desc" },
  ],
  ["reorderDevices", (api) => api.reorderDevices(["b", "a"]), "reorder_devices", { orderedIds: ["b", "a"] }],
  ["scanWireless", (api) => api.scanWireless(), "scan_wireless", {}],
  ["scanWirelessPorts", (api) => api.scanWirelessPorts(), "scan_wireless_ports", {}],
  ["scanPairingTargets", (api) => api.scanPairingTargets(), "scan_pairing_targets", {}],
  ["cancelWirelessScan", (api) => api.cancelWirelessScan(), "cancel_wireless_scan", {}],
  ["pairWireless", (api) => api.pairWireless(pair), "pair_wireless", { request: pair }],
  ["joinWireless", (api) => api.joinWireless(join), "join_wireless", { request: join }],
  ["connectDevice", (api) => api.connectDevice(connect), "connect_device", { request: connect }],
  ["connectAll", (api) => api.connectAll([connect]), "connect_all", { requests: [connect] }],
  ["disconnectDevice", (api) => api.disconnectDevice("dev-1"), "disconnect_device", { deviceId: "dev-1" }],
  ["disconnectSession", (api) => api.disconnectSession("s-1"), "disconnect_session", { sessionId: "s-1" }],
  ["disconnectAll", (api) => api.disconnectAll(), "disconnect_all", {}],
  ["listDeviceApps", (api) => api.listDeviceApps("dev-1"), "list_device_apps", { deviceId: "dev-1" }],
  ["openApp", (api) => api.openApp(openApp), "open_app", { request: openApp }],
  ["listSessions", (api) => api.listSessions(), "list_sessions", {}],
  ["getSessionLog", (api) => api.getSessionLog("s-1"), "get_session_log", { sessionId: "s-1" }],
  ["clearSessionLog", (api) => api.clearSessionLog("s-1"), "clear_session_log", { sessionId: "s-1" }],
  ["openLogDir", (api) => api.openLogDir(), "open_log_dir", {}],
  ["getProxyList", (api) => api.getProxyList(), "get_proxy_list", {}],
  ["addProxyAddress", (api) => api.addProxyAddress(" https://m/ "), "add_proxy_address", { url: " https://m/ " }],
  ["removeProxyAddress", (api) => api.removeProxyAddress("https://m"), "remove_proxy_address", { url: "https://m" }],
  ["checkUpdate", (api) => api.checkUpdate(), "check_update", {}],
  ["startScrcpyInstall", (api) => api.startScrcpyInstall("latest"), "start_scrcpy_install", { mode: "latest" }],
  ["confirmScrcpyInstall", (api) => api.confirmScrcpyInstall(), "confirm_scrcpy_install", {}],
  ["cancelScrcpyInstall", (api) => api.cancelScrcpyInstall(), "cancel_scrcpy_install", {}],
  ["switchScrcpyChannel", (api) => api.switchScrcpyChannel(), "switch_scrcpy_channel", {}],
  ["checkAppUpdate", (api) => api.checkAppUpdate(), "check_app_update", {}],
  ["startAppUpdate", (api) => api.startAppUpdate(), "start_app_update", {}],
  ["cancelAppUpdate", (api) => api.cancelAppUpdate(), "cancel_app_update", {}],
  ["switchAppUpdateChannel", (api) => api.switchAppUpdateChannel(), "switch_app_update_channel", {}],
  ["applyAppUpdate", (api) => api.applyAppUpdate(), "apply_app_update", {}],
  ["openExternalLink", (api) => api.openExternalLink("license"), "open_external_link", { link: "license" }],
  ["bringMainWindowToFront", (api) => api.bringMainWindowToFront(), "bring_main_window_to_front", {}],
  ["getTrayStatus", (api) => api.getTrayStatus(), "get_tray_status", {}],
  ["setTrayIconStyle", (api) => api.setTrayIconStyle("white"), "set_tray_icon_style", { style: "white" }],
  [
    "setTrayMenuLabels",
    (api) => api.setTrayMenuLabels("显示主窗口", "退出"),
    "set_tray_menu_labels",
    { show: "显示主窗口", quit: "退出" },
  ],
  ["setTrayHidden", (api) => api.setTrayHidden(true), "set_tray_hidden", { hidden: true }],
  ["markAppExiting", (api) => api.markAppExiting(), "mark_app_exiting", {}],
  ["getLocalControlStatus", (api) => api.getLocalControlStatus(), "get_local_control_status", {}],
  ["openLocalControlDocs", (api) => api.openLocalControlDocs(), "open_local_control_docs", {}],
  ["openTovuProjectPage", (api) => api.openTovuProjectPage(), "open_tovu_project_page", {}],
  // the shell's own operations
  ["appVersion", (api) => api.appVersion(), "plugin:app|version", {}],
  ["setWebviewZoom", (api) => api.setWebviewZoom(1.3), "plugin:webview|set_webview_zoom", { value: 1.3 }],
  [
    "openDialog",
    (api) => api.openDialog({ directory: true, title: "scrcpy" }),
    "plugin:dialog|open",
    { options: { directory: true, title: "scrcpy" } },
  ],
  [
    "pickFolder",
    (api) => api.pickFolder({ defaultPath: "/opt" }),
    "plugin:dialog|open",
    { options: { defaultPath: "/opt", directory: true, multiple: false } },
  ],
  ["window show", (api) => api.appWindow.show(), "plugin:window|show", {}],
  ["window hide", (api) => api.appWindow.hide(), "plugin:window|hide", {}],
  ["window minimize", (api) => api.appWindow.minimize(), "plugin:window|minimize", {}],
  ["window toggleMaximize", (api) => api.appWindow.toggleMaximize(), "plugin:window|toggle_maximize", {}],
  [
    "window internalToggleMaximize",
    (api) => api.appWindow.internalToggleMaximize(),
    "plugin:window|internal_toggle_maximize",
    {},
  ],
  ["window startDragging", (api) => api.appWindow.startDragging(), "plugin:window|start_dragging", {}],
  ["window close", (api) => api.appWindow.close(), "plugin:window|close", {}],
  ["window destroy", (api) => api.appWindow.destroy(), "plugin:window|destroy", {}],
  ["window isDecorated", (api) => api.appWindow.isDecorated(), "plugin:window|is_decorated", {}],
  ["window isMaximized", (api) => api.appWindow.isMaximized(), "plugin:window|is_maximized", {}],
];

describe("commands", () => {
  it.each(rows)("%s sends its command with exactly the argument keys", async (_, run, command, args) => {
    const host = createFakeHost({ answers: { [command]: ok("answer") } });
    await expect(run(createApi(host.bridge))).resolves.toBe("answer");
    expect(host.calls.map((call) => [call.command, call.args])).toEqual([[command, args]]);
  });

  it("covers every command the interface calls, and never get_scrcpy_dir", () => {
    const sent = new Set(rows.map((row) => row[2]));
    expect(commandNames.filter((name) => !sent.has(name))).toEqual([]);
    expect(commandNames).toHaveLength(56);
    expect(sent.has("get_scrcpy_dir")).toBe(false);
  });

  it.each([
    ["a UserError", { code: "device.notFound" }],
    ["a UserError with params and detail", { code: "proxy.invalid", params: { n: 1 }, detail: "地址不能为空" }],
    ["an AppUpdateError", { kind: "download", message: "没有已下载的更新包，请重新检查更新" }],
    ["a plain text", "托盘不可用"],
  ])("passes %s through unchanged", async (_, error) => {
    const host = createFakeHost({ answers: { rename_device: fail(error) } });
    await expect(createApi(host.bridge).renameDevice("x", "y")).rejects.toEqual(error);
  });

  it.each([
    ["/home/user/scrcpy", "/home/user/scrcpy"],
    [null, null],
    [["/a", "/b"], null],
  ])("picks the folder %j as %j", async (answer, picked) => {
    const host = createFakeHost({ answers: { "plugin:dialog|open": ok(answer) } });
    await expect(createApi(host.bridge).pickFolder()).resolves.toBe(picked);
  });

  it("rejects with the framework's text for a command the host does not know", async () => {
    const host = createFakeHost();
    await expect(createApi(host.bridge).getConfig()).rejects.toBe("Command get_config not found");
  });

  it("turns a bridge that throws into a rejection", async () => {
    const api = createApi({
      invoke: () => {
        throw "bridge gone";
      },
      listen: () => {
        throw "bridge gone";
      },
    });
    await expect(api.getConfig()).rejects.toBe("bridge gone");
    await expect(api.onDeviceStatus(() => {})).rejects.toBe("bridge gone");
  });
});

describe("events", () => {
  const events: Array<[string, (api: Api, handler: (payload: unknown) => void) => Promise<() => void>, unknown]> = [
    ["device-status", (api, handler) => api.onDeviceStatus(handler), { statusSequence: 3 }],
    ["session-changed", (api, handler) => api.onSessionChanged(handler), []],
    ["scrcpy-install-progress", (api, handler) => api.onInstallProgress(handler), { phase: "verify" }],
    ["app-update-progress", (api, handler) => api.onAppUpdateProgress(handler), { phase: "download" }],
    ["local-control-status", (api, handler) => api.onLocalControlStatus(handler), { status: "running" }],
    ["tray-quit-requested", (api, handler) => api.onTrayQuitRequested(() => handler(undefined)), null],
  ];

  it.each(events)("%s reaches its handler until it unlistens", async (event, subscribe, payload) => {
    const host = createFakeHost();
    const seen: unknown[] = [];
    const unlisten = await subscribe(createApi(host.bridge), (received) => seen.push(received));
    host.emit("another-event", payload);
    host.emit(event, payload);
    unlisten();
    host.emit(event, payload);
    expect(seen).toEqual([event === "tray-quit-requested" ? undefined : payload]);
    expect(host.listenerCount(event)).toBe(0);
  });

  it("reports resizes and destroys the window after an unprevented close request", async () => {
    const host = createFakeHost({ answers: { "plugin:window|destroy": ok(null) } });
    const api = createApi(host.bridge);
    const sizes: unknown[] = [];
    await api.appWindow.onResized((size) => sizes.push(size));
    await api.appWindow.onCloseRequested(() => {});
    host.emit("vantrel://resized", { width: 1000, height: 720 });
    host.emit("vantrel://close-requested", {});
    await expect.poll(() => host.calls.map((call) => call.command)).toEqual(["plugin:window|destroy"]);
    expect(sizes).toEqual([{ width: 1000, height: 720 }]);
  });
});
