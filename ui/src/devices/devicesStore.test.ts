import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { watch } from "vue";
import type { AppConfig, ConnectResult, DeviceStatusPayload, SessionInfo } from "../core/types";
import { createTestFrame } from "../testing/frame";
import { sampleConfig, sampleDeviceStatus, sampleSessions, sampleSnapshot } from "../testing/defaultAnswers";
import { fail, ok, respond } from "../testing/fakeHost";
import { useAppsStore } from "../apps/appsStore";
import { useConfigStore } from "../config/configStore";
import { useDeviceCommandsStore } from "./deviceCommandsStore";
import { NO_CONNECTABLE_DEVICES, useDevicesPageStore } from "./devicesPageStore";
import { useDevicesStore } from "./devicesStore";
import { useSessionsStore } from "../settings/sessionsStore";

const [USB, WIFI, OFFLINE] = sampleConfig().devices.map((device) => device.id);

function payload(revision: number, statusSequence: number, change: Partial<DeviceStatusPayload> = {}): DeviceStatusPayload {
  const base = sampleDeviceStatus();
  return { ...base, deviceList: { ...base.deviceList, revision }, statusSequence, ...change };
}

async function loadedFrame(answers = {}) {
  const frame = createTestFrame({ answers });
  const config = useConfigStore();
  const devices = useDevicesStore();
  const commands = useDeviceCommandsStore();
  const page = useDevicesPageStore();
  await config.load();
  return { ...frame, config, devices, commands, page };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

describe("status payloads", () => {
  it("takes the first snapshot even at revision 0, and rejects an equal revision later", () => {
    createTestFrame();
    const devices = useDevicesStore();
    devices.applyStatusPayload(payload(0, 0));
    expect(devices.heldRevision).toBe(0);
    expect(devices.devices).toHaveLength(3);
    devices.applyStatusPayload(payload(0, 1, { devices: [] }));
    expect(devices.devices).toHaveLength(3);
  });

  it("applies the statuses of a higher sequence while leaving a list that is not newer alone", () => {
    createTestFrame();
    const devices = useDevicesStore();
    devices.applyStatusPayload(payload(4, 1));
    const error = { code: "device.statusProbeFailed", detail: "adb: connection refused" };
    devices.applyStatusPayload(
      payload(4, 2, { devices: [], statuses: { [USB]: "offline" }, probed: true, stale: true, error }),
    );
    expect(devices.devices).toHaveLength(3);
    expect(devices.statuses).toEqual({ [USB]: "offline" });
    expect(devices.statusSequence).toBe(2);
    expect([devices.probed, devices.stale, devices.statusError]).toEqual([true, true, error]);
  });

  it("applies a newer list while leaving statuses of a lower sequence alone", () => {
    createTestFrame();
    const devices = useDevicesStore();
    devices.applyStatusPayload(payload(4, 5));
    devices.applyStatusPayload(payload(6, 3, { devices: sampleConfig().devices.slice(0, 1), statuses: {}, probed: false }));
    expect(devices.devices.map((device) => device.id)).toEqual([USB]);
    expect(devices.heldRevision).toBe(6);
    expect(devices.statuses).toEqual(sampleDeviceStatus().statuses);
    expect(devices.probed).toBe(true);
  });

  it("gives an accepted list to the configuration without marking it unsaved, and drops a selection no longer listed", async () => {
    const { config, devices } = await loadedFrame();
    devices.select(OFFLINE);
    devices.applyStatusPayload(payload(9, 1, { devices: sampleConfig().devices.slice(0, 2) }));
    expect(config.config?.devices.map((device) => device.id)).toEqual([USB, WIFI]);
    expect(config.config?.deviceList.revision).toBe(9);
    expect(config.dirty).toBe(false);
    expect(devices.selectedId).toBeNull();
  });

  it("ignores payloads that are not records", () => {
    createTestFrame();
    const devices = useDevicesStore();
    devices.applyStatusPayload(null as unknown as DeviceStatusPayload);
    devices.applyStatusPayload({ statusSequence: 3 } as unknown as DeviceStatusPayload);
    expect(devices.devices).toEqual([]);
    expect(devices.statusSequence).toBe(3);
    expect(devices.statuses).toEqual({});
  });

  // Held: USB connected, WIFI idle, OFFLINE offline. `woke` is whether the store's statuses changed for
  // their readers, `shown` the page's status of each listed device afterwards.
  it.each<[string, unknown, boolean, string[]]>([
    ["the same statuses in a new map", { [USB]: "connected", [WIFI]: "idle", [OFFLINE]: "offline" }, false, ["connected", "idle", "offline"]],
    ["one status changed", { [USB]: "connected", [WIFI]: "offline", [OFFLINE]: "offline" }, true, ["connected", "offline", "offline"]],
    ["a status for an id nobody lists", { [USB]: "connected", [WIFI]: "idle", [OFFLINE]: "offline", stranger: "idle" }, true, ["connected", "idle", "offline"]],
    ["a listed device left out", { [USB]: "connected", [WIFI]: "idle" }, true, ["connected", "idle", "unknown"]],
    ["statuses that are not a map", ["connected"], true, ["unknown", "unknown", "unknown"]],
    ["no statuses at all", undefined, true, ["unknown", "unknown", "unknown"]],
  ])("applies statuses: %s", async (_case, statuses, woke, shown) => {
    const { devices, page } = await loadedFrame();
    devices.applyStatusPayload(payload(1, 1, { probed: true }));
    let wakes = 0;
    const stop = watch(() => devices.statuses, () => (wakes += 1), { flush: "sync" });
    devices.applyStatusPayload(payload(1, 2, { probed: true, statuses: statuses as DeviceStatusPayload["statuses"] }));
    stop();
    expect(devices.statusSequence).toBe(2);
    expect(wakes).toBe(woke ? 1 : 0);
    expect([USB, WIFI, OFFLINE].map((id) => page.statusById.get(id))).toEqual(shown);
    expect(devices.online).toBe(shown.filter((status) => status === "idle" || status === "connected").length);
    expect(devices.connected).toBe(shown.filter((status) => status === "connected").length);
  });

  it("counts devices, online ones (idle or connected) and connected ones", () => {
    createTestFrame();
    const devices = useDevicesStore();
    devices.applyStatusPayload(payload(1, 1));
    expect([devices.total, devices.online, devices.connected]).toEqual([3, 2, 1]);
    devices.applyStatusPayload(payload(1, 2, { statuses: { [USB]: "idle", stranger: "connected" } }));
    expect([devices.total, devices.online, devices.connected]).toEqual([3, 1, 0]);
  });

  it("selects only listed devices", () => {
    createTestFrame();
    const devices = useDevicesStore();
    devices.applyStatusPayload(payload(1, 1));
    devices.select(WIFI);
    expect(devices.selectedId).toBe(WIFI);
    devices.select("nobody");
    expect(devices.selectedId).toBeNull();
  });
});

describe("device-list commands", () => {
  function withNewDevice(revision: number): AppConfig {
    const answer = sampleConfig();
    answer.devices = [...answer.devices, { ...answer.devices[0], id: "dev-new", alias: "Tablet", serial: "XYZ" }];
    answer.deviceList = { ...answer.deviceList, revision, manualOrder: [...answer.deviceList.manualOrder, "dev-new"] };
    return answer;
  }

  it("add hands back and selects the device that was not listed before", async () => {
    const { devices, commands, host } = await loadedFrame({ add_device: ok(withNewDevice(5)) });
    const id = await commands.addDevice({ ...sampleConfig().devices[0], id: "", alias: "Tablet" });
    expect(id).toBe("dev-new");
    expect(devices.selectedId).toBe("dev-new");
    expect(host.argsOf("add_device")).toHaveLength(1);
  });

  it("add still finds the new device when a status event with it overtook the answer", async () => {
    const { devices, commands, host } = await loadedFrame();
    host.hold("add_device");
    const adding = commands.addDevice({ ...sampleConfig().devices[0], id: "", alias: "Tablet" });
    const newer = withNewDevice(6);
    devices.applyStatusPayload(payload(6, 2, { devices: newer.devices, deviceList: newer.deviceList }));
    host.release(() => true, ok(withNewDevice(5)));
    expect(await adding).toBe("dev-new");
    expect(devices.selectedId).toBe("dev-new");
    expect(devices.heldRevision).toBe(6);
  });

  it("add hands back nothing when the answer holds no new device", async () => {
    const { commands } = await loadedFrame({ add_device: ok(sampleConfig()) });
    expect(await commands.addDevice({ ...sampleConfig().devices[0], id: "" })).toBeNull();
  });

  it("delete drops the selection, the warning and everything kept about the device's apps", async () => {
    const after = sampleConfig();
    after.devices = after.devices.filter((device) => device.id !== WIFI);
    after.deviceList = { ...after.deviceList, revision: 5 };
    const { devices, commands } = await loadedFrame({ delete_device: ok(after) });
    const apps = useAppsStore();
    apps.lists = { [WIFI]: [{ name: "Chrome", package: "com.android.chrome", system: false }], [USB]: [] };
    localStorage.setItem(`vantrel-app-list:${WIFI}`, "{}");
    localStorage.setItem("vantrel-app-pins", JSON.stringify({ v: 1, devices: { [WIFI]: ["a"], [USB]: ["b"] } }));
    devices.select(WIFI);
    devices.setDeviceWarning(WIFI, { code: "session.timeSaveFailed" });

    await commands.deleteDevice(WIFI);
    expect(devices.selectedId).toBeNull();
    expect(devices.deviceWarnings).toEqual({});
    expect(Object.keys(apps.lists)).toEqual([USB]);
    expect(localStorage.getItem(`vantrel-app-list:${WIFI}`)).toBeNull();
    expect(JSON.parse(localStorage.getItem("vantrel-app-pins")!)).toEqual({ v: 1, devices: { [USB]: ["b"] } });
  });

  it("delete keeps the selection of another device", async () => {
    const { devices, commands } = await loadedFrame();
    devices.select(USB);
    await commands.deleteDevice(WIFI);
    expect(devices.selectedId).toBe(USB);
  });

  it.each<[string, (store: ReturnType<typeof useDevicesStore>) => Promise<void>, string]>([
    ["sort mode", (store) => store.setSortMode("status"), "set_device_sort_mode"],
    ["sort direction", (store) => store.setSortDirection("name", "desc"), "set_device_sort_direction"],
    ["reorder", (store) => store.reorder([OFFLINE, WIFI, USB]), "reorder_devices"],
  ])("%s answers go through the snapshot acceptance", async (_, run, command) => {
    const { devices, host } = await loadedFrame();
    const snapshot = sampleSnapshot();
    host.answer(command, ok({ ...snapshot, deviceList: { ...snapshot.deviceList, sortMode: "status", revision: 5 } }));
    await run(devices);
    expect(devices.deviceList.sortMode).toBe("status");
    // An answer overtaken by a newer event loses.
    host.answer(command, ok({ ...snapshot, deviceList: { ...snapshot.deviceList, sortMode: "name", revision: 5 } }));
    await run(devices);
    expect(devices.deviceList.sortMode).toBe("status");
  });

  it("rejections reach the caller and change nothing", async () => {
    const { commands, config } = await loadedFrame({ rename_device: fail({ code: "device.notFound" }) });
    const before = config.config;
    await expect(commands.renameDevice(USB, "Desk")).rejects.toEqual({ code: "device.notFound" });
    expect(config.config).toBe(before);
  });
});

describe("connecting and disconnecting", () => {
  const session = (deviceId: string, running: boolean): SessionInfo => ({ ...sampleSessions()[0], id: `${deviceId}#1`, deviceId, running });

  function connectResult(change: Partial<ConnectResult> = {}): ConnectResult {
    return { outcomes: [], sessions: [session(WIFI, true)], degraded: false, warning: null, ...change };
  }

  it("connect sends the device's arguments from the configuration as the page holds it, unsaved edits included", async () => {
    const { commands, config, host } = await loadedFrame();
    config.edit((draft) => {
      draft.defaults = { video: { maxSize: 1024 } };
    });
    await commands.connect(WIFI);
    expect(host.argsOf("connect_device")).toEqual([{ request: { deviceId: WIFI, args: [`--device=${WIFI}`, "--max-size=1024"] } }]);
  });

  it("connect replaces the sessions, updates the device warnings and shows the answer's warning", async () => {
    const warning = { code: "session.windowArrangementDegraded" };
    const outcomeWarning = { code: "session.timeSaveFailed" };
    const { devices, page, host } = await loadedFrame();
    devices.setDeviceWarning(USB, { code: "apps.fallbackNewWindow" });
    host.answer(
      "connect_device",
      ok(
        connectResult({
          outcomes: [
            { deviceId: WIFI, alias: "Galaxy Tab S8", ok: true, error: null, warning: outcomeWarning },
            { deviceId: USB, alias: "Pixel 7", ok: true, error: null, warning: null },
          ],
          warning,
        }),
      ),
    );
    await page.connect(WIFI);
    expect(useSessionsStore().sessions.map((listed) => listed.deviceId)).toEqual([WIFI]);
    expect(devices.deviceWarnings).toEqual({ [WIFI]: outcomeWarning });
    expect(page.message).toEqual({ kind: "warning", warning });

    host.answer("connect_device", ok(connectResult()));
    await page.connect(WIFI);
    expect(page.message).toBeNull();
  });

  it("a failed connect rejects with the error and leaves the message cleared", async () => {
    const { devices, page } = await loadedFrame({ connect_device: fail({ code: "session.alreadyRunning" }) });
    devices.applyStatusPayload(payload(4, 1, { statuses: {} }));
    await page.connectAll(); // leaves a message
    expect(page.message).not.toBeNull();
    await expect(page.connect(USB)).rejects.toEqual({ code: "session.alreadyRunning" });
    expect(page.message).toBeNull();
  });

  it("connect all asks for every idle device with a connection id and shows the result", async () => {
    const { devices, page, host } = await loadedFrame();
    const statuses = { [USB]: "idle", [WIFI]: "idle", [OFFLINE]: "offline" } as const;
    const config = sampleConfig();
    config.devices[1] = { ...config.devices[1], connectionId: "" };
    devices.applyStatusPayload(payload(5, 2, { devices: config.devices, statuses }));
    const result = await page.connectAll();
    expect(host.argsOf("connect_all")).toEqual([{ requests: [{ deviceId: USB, args: [`--device=${USB}`, "--max-size=1920"] }] }]);
    expect(page.message).toEqual({ kind: "connectAllResult", result });
  });

  it("connect all with no connectable device sends nothing and shows the warning", async () => {
    const { devices, page, host } = await loadedFrame();
    // Only an offline Wi-Fi device and a connected one: neither is tried.
    devices.applyStatusPayload(payload(5, 2, { statuses: { [USB]: "connected", [WIFI]: "offline" } }));
    const result = await page.connectAll();
    expect(host.argsOf("connect_all")).toEqual([]);
    expect(result).toMatchObject({ outcomes: [], warning: NO_CONNECTABLE_DEVICES });
    expect(page.message).toEqual({ kind: "warning", warning: NO_CONNECTABLE_DEVICES });
  });

  it("a failed connect all becomes the message with its label", async () => {
    const { devices, page } = await loadedFrame({ connect_all: fail("boom") });
    devices.applyStatusPayload(payload(5, 2, { statuses: { [USB]: "idle" } }));
    expect(await page.connectAll()).toBeNull();
    expect(page.message).toEqual({ kind: "error", labelKey: "device.connectAllFailed", error: "boom" });
  });

  it("disconnect all shows the running sessions before and after", async () => {
    const { page, host } = await loadedFrame();
    useSessionsStore().replace([session(USB, true), session(WIFI, true), session(OFFLINE, false)]);
    host.answer("disconnect_all", ok([session(USB, true), session(WIFI, false), session(OFFLINE, false)]));
    await page.disconnectAll();
    expect(page.message).toEqual({ kind: "disconnectPair", before: 2, after: 1 });
    expect(useSessionsStore().sessions.filter((listed) => listed.running)).toHaveLength(1);
  });

  it("a failed disconnect all becomes the message with its label and keeps the sessions", async () => {
    const { page } = await loadedFrame({ disconnect_all: fail({ code: "session.stopFailed" }) });
    useSessionsStore().replace([session(USB, true)]);
    expect(await page.disconnectAll()).toBeNull();
    expect(page.message).toEqual({ kind: "error", labelKey: "device.disconnectAllFailed", error: { code: "session.stopFailed" } });
    expect(useSessionsStore().sessions).toHaveLength(1);
  });

  it("disconnect replaces the sessions", async () => {
    const { devices } = await loadedFrame({ disconnect_device: respond(() => [session(USB, false)]) });
    await devices.disconnect(USB);
    expect(useSessionsStore().sessions).toEqual([session(USB, false)]);
  });
});
