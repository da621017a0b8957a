import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
import type { DeviceStatusPayload } from "../core/types";
import { sampleConfig, sampleDeviceStatus, sampleSessions } from "../testing/defaultAnswers";
import { fail, ok } from "../testing/fakeHost";
import { useConfigStore } from "../config/configStore";
import { useDevicesStore } from "../devices/devicesStore";
import { useEnvironmentStore } from "../environment/environmentStore";
import { useLanguageStore } from "../texts/languageStore";
import { useLocalControlStore } from "../settings/localControlStore";
import { useSessionsStore } from "../settings/sessionsStore";
import { useWindowStore } from "./windowStore";
import { useTrayStore } from "./trayStore";
import { useVersionStore } from "../about/versionStore";
import { bootSequence, createFrameCloseQuit, startFrame, startPage, watchConnectedCount } from "./boot";
import { createTestFrame, settle } from "../testing/frame";

let errors: ReturnType<typeof vi.spyOn>;
const logged = () => errors.mock.calls.map((call: unknown[]) => call[0]);

beforeEach(() => {
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function booted(answers = {}) {
  const frame = createTestFrame({ answers });
  const closeQuit = createFrameCloseQuit(frame.context);
  await bootSequence(frame.context, closeQuit);
  await settle();
  return { ...frame, closeQuit };
}

// The commands of steps 6 to 12, which run one after the other.
const SEQUENTIAL = ["get_config", "get_device_status", "list_sessions", "get_proxy_list", "plugin:app|version", "get_compat_status", "get_env_status"];

describe("boot sequence", () => {
  it("loads everything the pages read, in order", async () => {
    const { host } = await booted();
    expect(host.calls.map((call) => call.command).filter((command) => SEQUENTIAL.includes(command))).toEqual(SEQUENTIAL);
    expect(useConfigStore().config).toEqual(sampleConfig());
    expect(useDevicesStore().statuses).toEqual(sampleDeviceStatus().statuses);
    expect(useSessionsStore().sessions).toEqual(sampleSessions());
    expect(useEnvironmentStore().proxyList.proxies).toHaveLength(2);
    expect(useEnvironmentStore().env?.ready).toBe(true);
    const windowStore = useWindowStore();
    const trayStore = useTrayStore();
    const versionStore = useVersionStore();
    expect([versionStore.version, trayStore.trayReady, windowStore.decorated, windowStore.maximized]).toEqual(["2.7.0", true, false, false]);
    for (const event of ["device-status", "session-changed", "local-control-status", "tray-quit-requested", "vantrel://resized", "vantrel://close-requested"]) {
      expect(host.listenerCount(event), event).toBe(1);
    }
    expect(logged()).toEqual([]);
  });

  it("waits for the configuration before asking for statuses", async () => {
    const frame = createTestFrame();
    frame.host.hold("get_config");
    const boot = bootSequence(frame.context, createFrameCloseQuit(frame.context));
    await settle();
    expect(frame.host.argsOf("get_device_status")).toEqual([]);
    frame.host.release(() => true);
    await boot;
    expect(frame.host.argsOf("get_device_status")).toHaveLength(1);
  });

  it.each<[string, string]>([
    ["get_tray_status", "读取托盘状态失败"],
    ["get_local_control_status", "初始化本地控制状态失败"],
    ["plugin:window|is_decorated", "读取窗口装饰状态失败，将不呈现自绘标题栏"],
    ["plugin:window|is_maximized", "读取窗口最大化状态失败"],
    ["get_config", "加载配置失败"],
    ["get_device_status", "加载设备状态失败"],
    ["list_sessions", "加载会话列表失败"],
    ["get_proxy_list", "加载代理地址列表失败"],
    ["plugin:app|version", "读取应用版本失败"],
    ["get_env_status", "检测运行环境失败"],
    ["set_tray_menu_labels", "同步托盘菜单文案失败"],
  ])("a failed %s is logged and the boot goes on", async (command, text) => {
    const { host } = await booted({ [command]: fail("refused") });
    expect(logged()).toEqual([text]);
    expect(host.argsOf("get_compat_status")).toHaveLength(1);
    expect(useWindowStore().decorated).toBe(command === "plugin:window|is_decorated" ? true : false);
  });

  it.each<[string, string]>([
    ["vantrel://close-requested", "注册关窗保存钩子失败"],
    ["tray-quit-requested", "订阅托盘退出事件失败"],
    ["local-control-status", "初始化本地控制状态失败"],
    ["vantrel://resized", "订阅窗口尺寸变化失败，最大化状态将不再自动同步"],
    ["device-status", "加载设备状态失败"],
    ["session-changed", "加载会话列表失败"],
  ])("a listener for %s that cannot be registered is logged and the page runs without it", async (event, text) => {
    const frame = createTestFrame();
    const listen = frame.host.bridge.listen;
    frame.host.bridge.listen = (name, handler) => {
      if (name === event) throw new Error("no listener");
      return listen(name, handler);
    };
    await bootSequence(frame.context, createFrameCloseQuit(frame.context));
    await settle();
    expect(logged()).toEqual([text]);
    expect(frame.host.argsOf("get_compat_status")).toHaveLength(1);
  });

  it("applies the events it subscribed to", async () => {
    const { host } = await booted();
    const next: DeviceStatusPayload = { ...sampleDeviceStatus(), statuses: {}, statusSequence: 9 };
    host.emit("device-status", next);
    expect(useDevicesStore().statuses).toEqual({});
    host.emit("session-changed", []);
    expect(useSessionsStore().sessions).toEqual([]);
    host.emit("local-control-status", { status: "running", baseUrl: "http://127.0.0.1:4725" });
    expect(useLocalControlStore().status.status).toBe("running");

    host.answer("plugin:window|is_maximized", ok(true));
    host.emit("vantrel://resized", { width: 1200, height: 800 });
    await settle();
    expect(useWindowStore().maximized).toBe(true);
  });

  it('quits on "tray-quit-requested"', async () => {
    const { host } = await booted();
    host.emit("tray-quit-requested", null);
    await settle();
    expect(useWindowStore().quitting).toBe(true);
    expect(host.argsOf("plugin:window|destroy")).toHaveLength(1);
  });
});

describe("tray labels", () => {
  it("are sent at page start, on every language change, and again after the tray status", async () => {
    localStorage.setItem("vantrel-ui-lang", "zh");
    const frame = createTestFrame();
    frame.host.hold("get_tray_status");
    await startPage(frame.context);
    await settle();
    expect(frame.host.argsOf("set_tray_menu_labels")).toEqual([{ show: "显示主界面", quit: "退出" }]);

    useLanguageStore().setLang("en");
    await settle();
    expect(frame.host.argsOf("set_tray_menu_labels")).toHaveLength(2);
    expect(frame.host.argsOf("set_tray_menu_labels")[1]).toEqual({ show: "Show Vantrel", quit: "Quit" });

    const boot = bootSequence(frame.context, createFrameCloseQuit(frame.context));
    await settle();
    expect(frame.host.argsOf("set_tray_menu_labels")).toHaveLength(2);
    frame.host.release(() => true);
    await boot;
    await settle();
    expect(frame.host.argsOf("set_tray_menu_labels")).toEqual([
      { show: "显示主界面", quit: "退出" },
      { show: "Show Vantrel", quit: "Quit" },
      { show: "Show Vantrel", quit: "Quit" },
    ]);
  });
});

describe("page start", () => {
  it("waits for the appearance's scale step, but at most 150 ms", async () => {
    vi.useFakeTimers();
    const frame = createTestFrame();
    let ready = false;
    void startPage(frame.context, () => new Promise(() => {})).then(() => (ready = true));
    await vi.advanceTimersByTimeAsync(149);
    expect(ready).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(ready).toBe(true);

    let early = false;
    void startPage(createTestFrame().context, () => Promise.resolve()).then(() => (early = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(early).toBe(true);
  });

  it("builds the page, boots it and then starts the update scheduler, also when boot steps fail", async () => {
    vi.useFakeTimers();
    const frame = createTestFrame({
      answers: {
        get_config: ok({ ...sampleConfig(), update: { autoCheck: true, frequency: "launch", lastCheckedAt: null } }),
        get_device_status: fail("refused"),
      },
    });
    const mount = vi.fn();
    const started = startFrame({ app: frame.app, api: frame.api, pinia: frame.pinia, mount });
    expect(mount).toHaveBeenCalledTimes(1);
    await started.booted;
    expect(frame.host.argsOf("check_app_update")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1_200);
    expect(frame.host.argsOf("check_app_update")).toHaveLength(1);
  });
});

describe("connected-count watcher", () => {
  async function watching(statuses: DeviceStatusPayload["statuses"]) {
    const frame = createTestFrame();
    const devices = useDevicesStore();
    let sequence = 1;
    const setStatuses = async (next: DeviceStatusPayload["statuses"]) => {
      devices.applyStatusPayload({ ...sampleDeviceStatus(), statuses: next, statusSequence: sequence++ });
      await nextTick();
      await settle();
    };
    await setStatuses(statuses);
    watchConnectedCount(frame.context);
    const fronted = () => frame.host.argsOf("bring_main_window_to_front").length;
    return { ...frame, setStatuses, fronted };
  }
  const [USB, WIFI] = sampleConfig().devices.map((device) => device.id);

  it("brings the window to the front when the last connected device goes", async () => {
    const { setStatuses, fronted } = await watching({ [USB]: "connected", [WIFI]: "connected" });
    await setStatuses({ [USB]: "connected", [WIFI]: "idle" });
    expect(fronted()).toBe(0);
    await setStatuses({ [USB]: "idle", [WIFI]: "idle" });
    expect(fronted()).toBe(1);
    await setStatuses({ [USB]: "offline" });
    expect(fronted()).toBe(1);
  });

  it("stays quiet when the page starts with nothing connected", async () => {
    const { setStatuses, fronted } = await watching({});
    await setStatuses({ [USB]: "idle" });
    expect(fronted()).toBe(0);
  });

  it("stays quiet while quitting", async () => {
    const { setStatuses, fronted } = await watching({ [USB]: "connected" });
    useWindowStore().quitting = true;
    await setStatuses({});
    expect(fronted()).toBe(0);
  });

  it("logs a failure to bring the window back", async () => {
    const { setStatuses, host } = await watching({ [USB]: "connected" });
    host.answer("bring_main_window_to_front", fail("no window"));
    await setStatuses({});
    expect(logged()).toEqual(["把主窗口带回前台失败"]);
  });
});
