import { describe, expect, it } from "vitest";
import { createApi, type Api } from "./api";
import { commandNames } from "./commands";
import contract from "../../../tests/data/command_contract.json";
import type { ConnectRequest, Device, JoinRequest, OpenAppRequest, PairRequest } from "./types";
import { sampleConfig } from "../testing/defaultAnswers";
import { createFakeHost, fail, ok } from "../testing/fakeHost";

const config = sampleConfig();
const device: Device = { ...config.devices[0], id: "" };
const connect: ConnectRequest = { deviceId: "dev-1", args: ["--max-size", "1920"] };
const pair: PairRequest = { address: "192.168.1.40:37123", code: "123456", alias: "Tab" };
const join: JoinRequest = { ip: "192.168.1.40", port: 5555, alias: null };
const openApp: OpenAppRequest = { deviceId: "dev-1", packageName: "com.android.chrome", mode: "newWindow", args: [] };

// What the page and the core agree on (see commands.ts): for each command, its argument names in order.
const table: Record<string, Record<string, unknown>> = contract.commands;

type Calls = { [F in keyof Api as Api[F] extends (...values: never[]) => Promise<unknown> ? F : never]: Api[F] };
type Row = [string, (api: Api) => Promise<unknown>, string, object];

// An api function called with these values sends its command with the contract's arguments, the values
// in the contract's order.
function agreed<F extends keyof Calls>(name: F, command: string, ...values: Parameters<Calls[F]>): Row {
  const names = Object.keys(table[command] ?? {});
  const args = Object.fromEntries(names.map((argument, i) => [argument, values[i]]));
  const run = (api: Api) => ((api as unknown as Calls)[name] as (...given: unknown[]) => Promise<unknown>)(...values);
  return [name, run, command, args];
}

const rows: Row[] = [
  agreed("getCompatStatus", "get_compat_status"),
  agreed("getEnvStatus", "get_env_status"),
  agreed("openScrcpyDir", "open_scrcpy_dir"),
  agreed("setScrcpyDir", "set_scrcpy_dir", "/opt/scrcpy"),
  agreed("setScrcpyDir", "set_scrcpy_dir", null),
  agreed("getConfig", "get_config"),
  agreed("saveConfig", "save_config", config),
  agreed("getConfigReadFailure", "get_config_read_failure"),
  agreed("listSystemFonts", "list_system_fonts", true),
  agreed("getDeviceStatus", "get_device_status"),
  agreed("addDevice", "add_device", device),
  agreed("renameDevice", "rename_device", "dev-1", "Desk"),
  agreed("setWifiPort", "set_wifi_port", "dev-2", 5556),
  agreed("deleteDevice", "delete_device", "dev-1"),
  agreed("setDeviceSortMode", "set_device_sort_mode", "status"),
  agreed("setDeviceSortDirection", "set_device_sort_direction", "name", "desc"),
  agreed("reorderDevices", "reorder_devices", ["b", "a"]),
  agreed("scanWireless", "scan_wireless"),
  agreed("scanWirelessPorts", "scan_wireless_ports"),
  agreed("scanPairingTargets", "scan_pairing_targets"),
  agreed("cancelWirelessScan", "cancel_wireless_scan"),
  agreed("pairWireless", "pair_wireless", pair),
  agreed("joinWireless", "join_wireless", join),
  agreed("connectDevice", "connect_device", connect),
  agreed("connectAll", "connect_all", [connect]),
  agreed("disconnectDevice", "disconnect_device", "dev-1"),
  agreed("disconnectSession", "disconnect_session", "s-1"),
  agreed("disconnectAll", "disconnect_all"),
  agreed("listDeviceApps", "list_device_apps", "dev-1"),
  agreed("openApp", "open_app", openApp),
  agreed("listSessions", "list_sessions"),
  agreed("getSessionLog", "get_session_log", "s-1"),
  agreed("clearSessionLog", "clear_session_log", "s-1"),
  agreed("openLogDir", "open_log_dir"),
  agreed("getProxyList", "get_proxy_list"),
  agreed("addProxyAddress", "add_proxy_address", " https://m/ "),
  agreed("removeProxyAddress", "remove_proxy_address", "https://m"),
  agreed("checkUpdate", "check_update"),
  agreed("startScrcpyInstall", "start_scrcpy_install", "latest"),
  agreed("confirmScrcpyInstall", "confirm_scrcpy_install"),
  agreed("cancelScrcpyInstall", "cancel_scrcpy_install"),
  agreed("switchScrcpyChannel", "switch_scrcpy_channel"),
  agreed("checkAppUpdate", "check_app_update"),
  agreed("startAppUpdate", "start_app_update"),
  agreed("cancelAppUpdate", "cancel_app_update"),
  agreed("switchAppUpdateChannel", "switch_app_update_channel"),
  agreed("applyAppUpdate", "apply_app_update"),
  agreed("openExternalLink", "open_external_link", "license"),
  agreed("bringMainWindowToFront", "bring_main_window_to_front"),
  agreed("getTrayStatus", "get_tray_status"),
  agreed("setTrayIconStyle", "set_tray_icon_style", "white"),
  agreed("setTrayMenuLabels", "set_tray_menu_labels", "显示主窗口", "退出"),
  agreed("setTrayHidden", "set_tray_hidden", true),
  agreed("markAppExiting", "mark_app_exiting"),
  agreed("getLocalControlStatus", "get_local_control_status"),
  agreed("openLocalControlDocs", "open_local_control_docs"),
  agreed("openTovuProjectPage", "open_tovu_project_page"),
];

// The shell's own operations, which are not the core's: each with the exact argument object.
const shellRows: Row[] = [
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
  it.each([...rows, ...shellRows])("%s sends its command with exactly its arguments", async (_, run, command, args) => {
    const host = createFakeHost({ answers: { [command]: ok("answer") } });
    await expect(run(createApi(host.bridge))).resolves.toBe("answer");
    // Strict: an argument of the contract that the call leaves out is a difference too.
    expect(host.calls.map((call) => [call.command, call.args])).toStrictEqual([[command, args]]);
  });

  it("covers every command of the contract but get_scrcpy_dir, which the interface never calls", () => {
    const called = Object.keys(table).filter((name) => name !== "get_scrcpy_dir");
    expect(commandNames).toEqual(called);
    expect(new Set(rows.map((row) => row[2]))).toEqual(new Set(called));
  });

  it.each([
    ["pair_wireless", pair],
    ["join_wireless", join],
    ["connect_device", connect],
    ["open_app", openApp],
  ])("sends the %s request with the contract's fields", (command, request) => {
    expect(Object.keys(request)).toEqual(Object.keys((table[command]?.request ?? {}) as object));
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

  it("covers every event of the contract", () => {
    expect(events.map((row) => row[0])).toEqual(Object.keys(contract.events));
  });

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
