// A plausible program behind a test page: a stored configuration with three devices (one mirrored, one
// idle on Wi-Fi, one offline), their statuses and sessions, a ready runtime, two proxy mirrors, local
// control switched off, a tray and version "2.7.0". Every function returns fresh values, so a test can
// change its copy and hand it to `answer` or to its own table.
import type {
  AppConfig,
  DeviceListSnapshot,
  DeviceStatusPayload,
  EnvStatus,
  InstallOutcome,
  InstallProgress,
  SessionInfo,
} from "../core/types";
import { ok, respond, type AnswerTable } from "./fakeHost";

// 2025-03-14 09:30:00 UTC, a fixed "now" for the records below.
export const SAMPLE_NOW = 1741944600000;

// The built-in recording file the core answers beside the configuration.
export const SAMPLE_RECORD_PATH = "/home/me/Videos/session.mp4";

export function sampleConfig(): AppConfig {
  return {
    schemaVersion: 1,
    scrcpyDir: null,
    devices: [
      {
        id: "dev-1741000000000-1",
        alias: "Pixel 7",
        kind: "usb",
        serial: "28151FDH2000AB",
        ip: "",
        port: 0,
        lastSessionStartedAt: SAMPLE_NOW - 5 * 60_000,
        connectionId: "28151FDH2000AB",
      },
      {
        id: "dev-1741000000000-2",
        alias: "Galaxy Tab S8",
        kind: "wifi",
        serial: "",
        ip: "192.168.1.23",
        port: 5555,
        lastSessionStartedAt: SAMPLE_NOW - 3 * 86_400_000,
        connectionId: "192.168.1.23:5555",
      },
      {
        id: "dev-1741000000000-3",
        alias: "Old Nexus",
        kind: "usb",
        serial: "0a1b2c3d",
        ip: "",
        port: 0,
        lastSessionStartedAt: null,
        connectionId: "0a1b2c3d",
      },
    ],
    deviceList: {
      sortMode: "manual",
      directions: { status: "asc", name: "asc", lastConnected: "desc" },
      manualOrder: ["dev-1741000000000-1", "dev-1741000000000-2", "dev-1741000000000-3"],
      revision: 4,
    },
    defaults: { video: { maxSize: 1920, maxFps: 60 }, audio: { audio: true } },
    overrides: {
      "dev-1741000000000-2": { enabled: true, values: { video: { maxSize: 1280 } } },
    },
    migrations: { inputModeDefaults: true },
    channels: { proxies: ["https://mirror-one.example.org", "https://mirror-two.example.org/"] },
    logging: { retention: "7d" },
    ui: {
      language: "system",
      theme: "system",
      accent: "#6366f1",
      uiScale: "100",
      deviceListDensity: "detailed",
      uiFont: null,
      codeFont: null,
    },
    update: { autoCheck: false, frequency: "launch", lastCheckedAt: null },
    tray: { iconStyle: "color", closeToTray: false },
    externalControl: { tovuEnabled: false },
    window: { width: 1280, height: 800, x: 120, y: 80 },
  };
}

export function sampleSnapshot(config: AppConfig = sampleConfig()): DeviceListSnapshot {
  return { devices: config.devices, deviceList: config.deviceList };
}

export function sampleSessions(): SessionInfo[] {
  return [
    {
      id: `dev-1741000000000-1#4242@${SAMPLE_NOW - 5 * 60_000}`,
      deviceId: "dev-1741000000000-1",
      alias: "Pixel 7",
      connectionId: "28151FDH2000AB",
      pid: 4242,
      startedAt: SAMPLE_NOW - 5 * 60_000,
      command: "scrcpy -s 28151FDH2000AB --max-size 1920 --max-fps 60 --window-x 40 --window-y 60",
      arranged: true,
      arrangeSkip: null,
      slot: 0,
      windowX: 40,
      windowY: 60,
      slotReused: false,
      running: true,
      exitCode: null,
      logLines: 3,
    },
  ];
}

export function sampleDeviceStatus(config: AppConfig = sampleConfig()): DeviceStatusPayload {
  const [mirrored, wifi, offline] = config.devices.map((device) => device.id);
  return {
    statuses: { [mirrored]: "connected", [wifi]: "idle", [offline]: "offline" },
    stale: false,
    probed: true,
    error: null,
    ...sampleSnapshot(config),
    statusSequence: 1,
  };
}

export const SAMPLE_RUNTIME_DIR = "/home/user/.local/share/Vantrel2/scrcpy-linux-x86_64-v5.0.1";
export const SAMPLE_ASSET = "scrcpy-linux-x86_64-v5.0.1.tar.gz";

// The runtime 5.0.1 in its default directory, ready unless `overrides` say otherwise.
export function sampleEnvStatus(overrides: Partial<EnvStatus> = {}): EnvStatus {
  return {
    dir: SAMPLE_RUNTIME_DIR,
    dirHint: "$XDG_DATA_HOME/Vantrel2/scrcpy-{OS}-v{Version}",
    ready: true,
    missing: [],
    isCustom: false,
    ...overrides,
  };
}

// The best fit downloaded through the official channel and verified; `overrides` make it another outcome.
export function sampleInstallOutcome(overrides: Partial<InstallOutcome> = {}): InstallOutcome {
  return {
    status: "done",
    version: "5.0.1",
    asset: SAMPLE_ASSET,
    channelUrl: `https://github.com/Genymobile/scrcpy/releases/download/v5.0.1/${SAMPLE_ASSET}`,
    verified: true,
    channelView: { kind: "official" },
    unverifiedReasonMessage: null,
    noteMessage: null,
    ...overrides,
  };
}

// What an install answers when it was canceled: nothing of it is known.
export function canceledInstallOutcome(): InstallOutcome {
  return {
    status: "canceled",
    version: "",
    asset: "",
    channelUrl: "",
    verified: false,
    channelView: null,
    unverifiedReasonMessage: null,
    noteMessage: null,
  };
}

// A download through the first mirror whose checksum list could not be had, waiting for the user's
// confirmation, with the note that the best fit stood in for the latest version.
export function unverifiedInstallOutcome(overrides: Partial<InstallOutcome> = {}): InstallOutcome {
  return sampleInstallOutcome({
    status: "needsConfirmation",
    channelUrl: `https://mirror-one.example.org/https://github.com/Genymobile/scrcpy/releases/download/v5.0.1/${SAMPLE_ASSET}`,
    verified: false,
    channelView: { kind: "proxy", url: "https://mirror-one.example.org" },
    unverifiedReasonMessage: { code: "install.unverified", detail: "校验文件无法获取" },
    noteMessage: { code: "install.fallbackToBestFit", params: { version: "5.0.1" } },
    ...overrides,
  });
}

// A progress event of the download with nothing known yet; `overrides` tell what is.
export function sampleInstallProgress(overrides: Partial<InstallProgress> = {}): InstallProgress {
  return {
    phase: "download",
    percent: 0,
    attempt: 0,
    attemptTotal: 0,
    asset: null,
    done: null,
    total: null,
    version: null,
    channelView: null,
    attemptChannelView: null,
    replaceStoppingAdb: null,
    ...overrides,
  };
}

export function defaultAnswers(): AnswerTable {
  const config = sampleConfig();
  const sessions = sampleSessions();
  const started = (deviceId: string) => ({
    deviceId,
    alias: config.devices.find((device) => device.id === deviceId)?.alias ?? "",
    ok: true,
    error: null,
    warning: null,
  });
  const proxies = { direct: "https://github.com/Genymobile/scrcpy/releases/", proxies: config.channels.proxies };
  return {
    // the shell's own operations
    "plugin:app|version": ok("2.7.0"),
    "plugin:window|is_decorated": ok(false),
    "plugin:window|is_maximized": ok(false),
    "plugin:window|show": ok(null),
    "plugin:window|hide": ok(null),
    "plugin:window|minimize": ok(null),
    "plugin:window|toggle_maximize": ok(null),
    "plugin:window|internal_toggle_maximize": ok(null),
    "plugin:window|start_dragging": ok(null),
    "plugin:window|close": ok(null),
    "plugin:window|destroy": ok(null),
    "plugin:webview|set_webview_zoom": ok(null),
    "plugin:dialog|open": ok(null),

    // configuration, environment and fonts
    get_compat_status: ok({ bestFit: "5.0.1", installed: "5.0.1", status: "ok", direction: "equal" }),
    get_env_status: ok(sampleEnvStatus()),
    open_scrcpy_dir: ok(null),
    set_scrcpy_dir: respond(({ path }) => ({ ...sampleConfig(), scrcpyDir: path })),
    get_config: ok({ ...config, builtinRecordPath: SAMPLE_RECORD_PATH }),
    save_config: ok(null),
    get_config_read_failure: ok(null),
    list_system_fonts: ok([
      { family: "DejaVu Sans", aliases: ["DejaVu Sans"], monospaced: false },
      { family: "DejaVu Sans Mono", aliases: ["DejaVu Sans Mono"], monospaced: true },
      { family: "Noto Sans CJK SC", aliases: ["Noto Sans CJK SC", "思源黑体"], monospaced: false },
    ]),

    // devices and statuses
    get_device_status: ok(sampleDeviceStatus(config)),
    add_device: ok(config),
    rename_device: ok(config),
    set_wifi_port: ok(config),
    delete_device: ok(config),
    set_device_sort_mode: ok(sampleSnapshot(config)),
    set_device_sort_direction: ok(sampleSnapshot(config)),
    reorder_devices: ok(sampleSnapshot(config)),

    // wireless
    scan_wireless: ok({ devices: [], mdnsError: null }),
    scan_wireless_ports: ok([]),
    scan_pairing_targets: ok([]),
    cancel_wireless_scan: ok(null),
    pair_wireless: respond(({ request }) => ({
      deviceId: "dev-1741000000000-4",
      alias: request.alias || request.address,
      connectionId: request.address,
    })),
    join_wireless: respond(({ request }) => ({
      deviceId: "dev-1741000000000-4",
      alias: request.alias || request.ip,
      connectionId: `${request.ip}:${request.port}`,
    })),

    // sessions, apps and logs
    connect_device: respond(({ request }) => ({
      outcomes: [started(request.deviceId)],
      sessions,
      degraded: false,
      warning: null,
    })),
    connect_all: respond(({ requests }) => ({
      outcomes: requests.map((request) => started(request.deviceId)),
      sessions,
      degraded: false,
      warning: null,
    })),
    disconnect_device: ok([]),
    disconnect_session: ok([]),
    disconnect_all: ok([]),
    list_device_apps: ok([
      { name: "Settings", package: "com.android.settings", system: true },
      { name: "Chrome", package: "com.android.chrome", system: false },
    ]),
    open_app: ok({ startedWindow: false, sessions, warning: null, notice: null }),
    list_sessions: ok(sessions),
    get_session_log: ok("INFO: scrcpy 5.0.1\nINFO: Renderer: opengl\nINFO: Texture: 1080x2400"),
    clear_session_log: ok(null),
    open_log_dir: ok(null),

    // download proxies
    get_proxy_list: ok(proxies),
    add_proxy_address: ok(proxies),
    remove_proxy_address: ok(proxies),

    // runtime install and application update
    check_update: ok({ latest: "5.0.1", bestFit: "5.0.1", installed: "5.0.1", state: "upToDate" }),
    start_scrcpy_install: ok(sampleInstallOutcome()),
    confirm_scrcpy_install: ok(canceledInstallOutcome()),
    cancel_scrcpy_install: ok(null),
    switch_scrcpy_channel: ok(null),
    check_app_update: ok({ current: "2.7.0", latest: "2.7.0", state: "upToDate" }),
    start_app_update: ok({ status: "canceled", version: "" }),
    cancel_app_update: ok(null),
    switch_app_update_channel: ok(null),
    apply_app_update: ok(null),

    // window, tray, links and local control
    open_external_link: ok(null),
    bring_main_window_to_front: ok(null),
    get_tray_status: ok(true),
    set_tray_icon_style: ok(null),
    set_tray_menu_labels: ok(null),
    set_tray_hidden: ok(null),
    mark_app_exiting: ok(null),
    get_local_control_status: ok({ status: "disabled" }),
    open_local_control_docs: ok(null),
    open_tovu_project_page: ok(null),
  };
}
