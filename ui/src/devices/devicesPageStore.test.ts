// The devices page and apps panel over the frame's real stores and a fake host.
import { afterEach, describe, expect, it } from "vitest";
import { useAppsPanelStore } from "../apps/appsPanelStore";
import type { AppConfig, DeviceStatusPayload } from "../core/types";
import { deviceMessageText } from "./summaries";
import { errorText } from "../texts/errorText";
import { commandsOf, createTestFrame, settle } from "../testing/frame";
import { useAppsStore } from "../apps/appsStore";
import { useConfigStore } from "../config/configStore";
import { useDevicesStore } from "./devicesStore";
import { useSessionsStore } from "../settings/sessionsStore";
import { useSessionsPanelStore } from "../settings/sessionsPanelStore";
import { useDeviceCommandsStore } from "./deviceCommandsStore";
import { useNavigationStore } from "../frame/navigationStore";
import { sampleConfig, sampleDeviceStatus, sampleSessions } from "../testing/defaultAnswers";
import { fail, ok } from "../testing/fakeHost";
import { translate, type Translate } from "../texts/translate";
import { useDevicesPageStore } from "./devicesPageStore";

const t: Translate = (key, params) => translate(key, params, "en");

async function frame(config: AppConfig = sampleConfig(), status: DeviceStatusPayload = sampleDeviceStatus(config)) {
  const test = createTestFrame({ answers: { get_config: ok(config), get_device_status: ok(status) } });
  const stores = test.app.runWithContext(() => ({
    page: useDevicesPageStore(),
    devices: useDevicesStore(),
    sessions: useSessionsStore(),
    navigation: useNavigationStore(),
    config: useConfigStore(),
    apps: useAppsStore(),
    panel: useAppsPanelStore(),
  }));
  await stores.config.load();
  await stores.devices.loadStatus();
  return { ...test, ...stores };
}

afterEach(() => localStorage.clear());

describe("the devices page over the frame's stores", () => {
  it("connect all with only offline Wi-Fi devices sends nothing and the message line shows the warning", async () => {
    const config = sampleConfig();
    config.devices = config.devices.filter((device) => device.kind === "wifi");
    const status = { ...sampleDeviceStatus(config), statuses: { [config.devices[0].id]: "offline" as const } };
    const { host, page } = await frame(config, status);
    await page.controller.connectAll();
    expect(commandsOf(host)).not.toContain("connect_all");
    const text = deviceMessageText(page.message!, t, (error) => errorText(error, t));
    expect(text).toBe(t("session.noConnectableDevices"));
  });

  it("disconnect all with no running session says none ran", async () => {
    const { host, page, sessions } = await frame();
    sessions.replace([]);
    host.answer("disconnect_all", ok([]));
    await page.controller.disconnectAll();
    expect(deviceMessageText(page.message!, t, (error) => errorText(error, t))).toBe("No session was running");
  });

  it("the log button shows the device's latest session in the sessions panel on the settings page", async () => {
    const { page, sessions, navigation } = await frame();
    const [running] = sampleSessions();
    const older = { ...running, id: "older", startedAt: running.startedAt - 1000, running: false };
    sessions.replace([older, running]);
    page.showLog(running.deviceId);
    expect([sessions.selectedSessionId, navigation.currentPage, useSessionsPanelStore().showRequested]).toEqual([running.id, "settings", true]);
  });

  it("a density choice is a configuration edit, refused while a card's port is edited", async () => {
    const { page, config } = await frame();
    page.setDensity("compact");
    expect(config.config?.ui.deviceListDensity).toBe("compact");
    page.controller.startPortEdit("dev-1741000000000-2");
    page.setDensity("detailed");
    expect(config.config?.ui.deviceListDensity).toBe("compact");
  });
});

describe("the apps panel over the frame's stores", () => {
  const wifiId = "dev-1741000000000-2";

  it("opening an app records its use, replaces the sessions and passes the warning to the device", async () => {
    const { host, panel, devices, sessions } = await frame();
    const warning = { code: "session.slotsReused" };
    host.answer("open_app", ok({ startedWindow: true, sessions: [], warning, notice: null }));
    await panel.openOne(wifiId, { name: "Maps", package: "com.maps", system: false }, "currentWindow");
    expect(panel.open.feedback).toEqual({ key: "appList.feedback.started", params: { name: "Maps" } });
    expect(devices.deviceWarnings[wifiId]).toEqual(warning);
    expect(sessions.sessions).toEqual([]);
    const usage = JSON.parse(localStorage.getItem("vantrel-app-usage")!);
    expect(usage.devices[wifiId]["com.maps"].launchCount).toBe(1);
    const [request] = host.argsOf("open_app") as Array<{ request: { args: string[] } }>;
    expect(request.request.args).toEqual([`--device=${wifiId}`, "--max-size=1920"]);
  });

  it("deleting a device drops its list, cache, pins and usage, and a load still in flight does not bring them back", async () => {
    const { host, panel, apps } = await frame();
    panel.togglePinned(wifiId, "com.maps");
    panel.togglePinned("dev-1741000000000-1", "com.other");
    const after = sampleConfig();
    after.devices = after.devices.filter((device) => device.id !== wifiId);
    after.deviceList = { ...after.deviceList, manualOrder: after.devices.map((device) => device.id), revision: 99 };
    host.answer("delete_device", ok(after));
    host.hold("list_device_apps");
    const loading = panel.load(wifiId);
    await settle();
    await useDeviceCommandsStore().deleteDevice(wifiId);
    host.release(() => true);
    await loading;
    expect(Object.hasOwn(apps.lists, wifiId)).toBe(false);
    expect(localStorage.getItem(`vantrel-app-list:${wifiId}`)).toBeNull();
    expect(JSON.parse(localStorage.getItem("vantrel-app-pins")!).devices).toEqual({ "dev-1741000000000-1": ["com.other"] });
  });

  it("a failed refresh keeps the list that is shown", async () => {
    const { host, panel, apps } = await frame();
    await panel.load(wifiId);
    const shown = apps.lists[wifiId];
    expect(shown.length).toBeGreaterThan(0);
    host.answer("list_device_apps", fail({ code: "apps.listFailed" }));
    await panel.load(wifiId, true);
    expect(apps.lists[wifiId]).toEqual(shown);
    expect(apps.errors[wifiId]).toEqual({ code: "apps.listFailed" });
  });
});
