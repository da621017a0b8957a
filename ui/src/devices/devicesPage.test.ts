import { describe, expect, it, vi } from "vitest";
import { createApi } from "../core/api";
import type { ConnectResult, Device, DeviceList, DeviceStatus, SessionInfo } from "../core/types";
import { sampleConfig, sampleSessions } from "../testing/defaultAnswers";
import { createFakeHost, fail, ok, type FakeHost } from "../testing/fakeHost";
import { translate } from "../texts/translate";
import { DevicesPageController } from "./devicesPage";
import type { DeviceMessage } from "./summaries";
import { usb, wifi } from "../testing/devices";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// A stand-in for the frame's stores: lists the page reads, and actions that send the commands.
function setup(devices: Device[], statuses: Record<string, DeviceStatus>, sessions: SessionInfo[] = []) {
  const result: ConnectResult = { outcomes: [], sessions: [], degraded: false, warning: null };
  const host = createFakeHost({
    answers: {
      connect_device: ok(result),
      connect_all: ok(result),
      disconnect_device: ok([]),
      disconnect_all: ok([]),
      rename_device: ok(sampleConfig()),
      set_wifi_port: ok(sampleConfig()),
      delete_device: ok(sampleConfig()),
      set_device_sort_mode: ok({ devices: [], deviceList: sampleConfig().deviceList }),
      set_device_sort_direction: ok({ devices: [], deviceList: sampleConfig().deviceList }),
      reorder_devices: ok({ devices: [], deviceList: sampleConfig().deviceList }),
    },
  });
  const api = createApi(host.bridge);
  const store = {
    devices,
    statuses,
    sessions,
    deviceList: {
      sortMode: "manual",
      directions: { status: "asc", name: "asc", lastConnected: "desc" },
      manualOrder: devices.map((device) => device.id),
      revision: 1,
    } as DeviceList,
    message: null as DeviceMessage | null,
  };
  const launchArgs = (id: string) => [`--args-of=${id}`];
  const page = new DevicesPageController({
    devices: () => store.devices,
    statuses: () => store.statuses,
    sessions: () => store.sessions,
    deviceList: () => store.deviceList,
    lang: () => "en",
    t: (key, params) => translate(key, params, "en"),
    connect: (id) => {
      store.message = null;
      return api.connectDevice({ deviceId: id, args: launchArgs(id) });
    },
    disconnect: (id) => api.disconnectDevice(id),
    connectAll: () => api.connectAll([]),
    disconnectAll: () => api.disconnectAll(),
    rename: (id, alias) => api.renameDevice(id, alias),
    setWifiPort: (id, port) => api.setWifiPort(id, port),
    deleteDevice: (id) => api.deleteDevice(id),
    setSortMode: (mode) => api.setDeviceSortMode(mode),
    setSortDirection: (mode, direction) => api.setDeviceSortDirection(mode, direction),
    reorder: (ids) => api.reorderDevices(ids),
  });
  return { host, store, page, state: page.state };
}

const commands = (host: FakeHost) => host.calls.map((call) => call.command);

describe("connect and disconnect", () => {
  it("connects with the device's arguments, marks it busy meanwhile and clears the message and its old error", async () => {
    const { host, store, page, state } = setup([usb("a")], { a: "idle" });
    store.message = { kind: "disconnectPair", before: 1, after: 0 };
    state.operationErrors.a = { kind: "connect", error: "old" };
    host.hold("connect_device");
    const connecting = page.connect("a");
    expect(state.busy.a).toBe(true);
    expect(state.operationErrors.a).toBeUndefined();
    expect(store.message).toBeNull();
    await page.connect("a");
    expect(host.argsOf("connect_device")).toEqual([{ request: { deviceId: "a", args: ["--args-of=a"] } }]);
    host.release(() => true, fail({ code: "session.deviceOffline" }));
    await connecting;
    expect(state.busy.a).toBeUndefined();
    expect(state.operationErrors.a).toEqual({ kind: "connect", error: { code: "session.deviceOffline" } });
  });

  it("keeps a failed disconnect as the card's error", async () => {
    const { host, page, state } = setup([usb("a")], { a: "connected" });
    host.answer("disconnect_device", fail({ code: "session.stopFailed", detail: "x" }));
    await page.disconnect("a");
    expect(state.operationErrors.a).toEqual({ kind: "disconnect", error: { code: "session.stopFailed", detail: "x" } });
  });
});

describe("bulk actions", () => {
  it("clear every card's edit and operation errors and the launch bar's failures, and a failure leaves the page usable", async () => {
    const { host, page, state } = setup([usb("a"), usb("b")], { a: "idle", b: "idle" });
    state.editErrors.a = "e";
    state.operationErrors.b = { kind: "connect", error: "o" };
    state.launchErrors.a = { kind: "connect", error: "l" };
    host.answer("connect_all", fail("boom"));
    await page.connectAll();
    expect({ ...state.editErrors }).toEqual({});
    expect({ ...state.operationErrors }).toEqual({});
    expect({ ...state.launchErrors }).toEqual({});
    expect(state.bulkBusy).toBe(false);
  });

  it("are enabled only with an idle device, or a running session", () => {
    expect(setup([wifi("a")], { a: "offline" }).page.connectAllDisabled).toBe(true);
    expect(setup([wifi("a")], { a: "idle" }).page.connectAllDisabled).toBe(false);
    expect(setup([usb("a")], { a: "idle" }).page.disconnectAllDisabled).toBe(true);
    const ended = { ...sampleSessions()[0], running: false };
    expect(setup([usb("a")], {}, [ended]).page.disconnectAllDisabled).toBe(true);
    expect(setup([usb("a")], {}, sampleSessions()).page.disconnectAllDisabled).toBe(false);
  });

  it("run one at a time", async () => {
    const { host, page, state } = setup([usb("a")], { a: "idle" });
    host.hold("connect_all");
    const first = page.connectAll();
    expect(state.bulkBusy).toBe(true);
    await page.disconnectAll();
    await page.connectAll();
    await settle();
    expect(commands(host)).toEqual(["connect_all"]);
    host.release(() => true);
    await first;
    expect(state.bulkBusy).toBe(false);
  });
});

describe("rename and port edit", () => {
  const devices = () => [usb("a", "Alpha"), wifi("b", "Beta"), usb("c", "Gamma")];

  it("renaming to blanks shows the empty-alias error and sends nothing; the same alias sends nothing", async () => {
    const { host, page, state } = setup(devices(), {});
    page.startRename("a");
    state.rename!.text = "   ";
    await page.endRename();
    expect(state.editErrors.a).toEqual({ code: "device.aliasEmpty" });
    page.startRename("a");
    expect(state.editErrors.a).toBeUndefined();
    state.rename!.text = " Alpha ";
    await page.endRename();
    expect(host.calls).toEqual([]);
    expect(state.frozenOrder).toBeNull();
  });

  it("freezes the order during a rename, so the device does not jump, and sends the trimmed alias once", async () => {
    const { host, store, page, state } = setup(devices(), {});
    store.deviceList = { ...store.deviceList, sortMode: "name" };
    page.startRename("c");
    expect(page.sortDisabled).toBe(true);
    expect(page.reorderContext().renaming).toBe(true);
    state.rename!.text = "  Aardvark ";
    // Another device arrives meanwhile: it joins at the end, the others stay put.
    store.devices = [usb("a", "Alpha"), wifi("b", "Beta"), usb("c", "Gamma"), usb("d", "Ace")];
    expect(page.shownIds()).toEqual(["a", "b", "c", "d"]);
    host.hold("rename_device");
    const ending = page.endRename();
    await page.endRename();
    await settle();
    host.release(() => true);
    await ending;
    expect(host.argsOf("rename_device")).toEqual([{ id: "c", alias: "Aardvark" }]);
    expect(state.frozenOrder).toBeNull();
    store.devices = [usb("a", "Alpha"), wifi("b", "Beta"), usb("c", "Aardvark"), usb("d", "Ace")];
    expect(page.shownIds()).toEqual(["c", "d", "a", "b"]);
  });

  it("Escape ends a rename without sending; a failed rename becomes the edit error", async () => {
    const { host, page, state } = setup(devices(), {});
    page.startRename("a");
    state.rename!.text = "New";
    await page.cancelRename();
    expect(host.calls).toEqual([]);
    host.answer("rename_device", fail({ code: "config.saveFailed" }));
    page.startRename("a");
    state.rename!.text = "New";
    await page.endRename();
    expect(state.editErrors.a).toEqual({ code: "config.saveFailed" });
  });

  it.each(["0", "65536", "12.5"])("a port of %s shows the invalid-port error and sends nothing", async (port) => {
    const { host, page, state } = setup(devices(), { b: "offline" });
    page.startPortEdit("b");
    expect(state.portEdit?.text).toBe("5555");
    expect(page.densityDisabled).toBe(true);
    state.portEdit!.text = port;
    await page.endPortEdit();
    expect(state.editErrors.b).toEqual({ code: "wireless.editPort.invalid" });
    expect(host.calls).toEqual([]);
  });

  it("Escape in the port field restores the port without sending; a new port is sent", async () => {
    const { host, page, state } = setup(devices(), { b: "offline" });
    page.startPortEdit("b");
    state.portEdit!.text = "40001";
    await page.cancelPortEdit();
    expect(host.calls).toEqual([]);
    page.startPortEdit("b");
    expect(state.portEdit?.text).toBe("5555");
    state.portEdit!.text = "40001";
    await page.endPortEdit();
    expect(host.argsOf("set_wifi_port")).toEqual([{ id: "b", port: 40001 }]);
  });
});

describe("delete", () => {
  it("confirms, sends, and closes; a failure closes too and shows on the card; cancel is refused while deleting", async () => {
    const { host, page, state } = setup([usb("a")], {});
    page.requestDelete("a");
    host.hold("delete_device");
    const deleting = page.confirmDelete();
    page.cancelDelete();
    expect(state.deleteCandidate).toBe("a");
    host.release(() => true, fail({ code: "session.stopFailed" }));
    await deleting;
    expect(state.deleteCandidate).toBeNull();
    expect(state.operationErrors.a).toEqual({ kind: "delete", error: { code: "session.stopFailed" } });
    page.requestDelete("a");
    page.cancelDelete();
    expect(state.deleteCandidate).toBeNull();
  });
});

describe("sort selector", () => {
  it("sets another mode, does nothing for manual again, and flips the current direction with an announcement", async () => {
    const { host, store, page, state } = setup([usb("a"), usb("b")], {});
    await page.chooseSort("manual");
    expect(host.calls).toEqual([]);
    await page.chooseSort("status");
    expect(host.argsOf("set_device_sort_mode")).toEqual([{ mode: "status" }]);
    store.deviceList = { ...store.deviceList, sortMode: "lastConnected" };
    await page.chooseSort("lastConnected");
    expect(host.argsOf("set_device_sort_direction")).toEqual([{ mode: "lastConnected", direction: "asc" }]);
    expect(state.announcement).toMatchObject({
      key: "device.sort.directionChanged",
      params: { mode: "Last connected", direction: "Ascending" },
    });
  });

  it("shows a failed sort with its label, and is disabled during a grab", async () => {
    const { host, page, state } = setup([usb("a"), usb("b")], {});
    host.answer("set_device_sort_mode", fail({ code: "device.invalid", detail: "排序方式不合法：x" }));
    await page.chooseSort("name");
    expect(state.sortError).toEqual({ error: { code: "device.invalid", detail: "排序方式不合法：x" }, labelled: true });
    page.reorder.keyDown("a", " ", page.reorderContext());
    expect(page.sortDisabled).toBe(true);
    await page.chooseSort("status");
    expect(commands(host)).toEqual(["set_device_sort_mode"]);
  });
});

describe("reorder through the page", () => {
  it("saves a keyboard move with reorder_devices and announces the drop in one live text", async () => {
    const { host, page, state } = setup([usb("a", "Alpha"), usb("b", "Beta")], {});
    page.reorder.keyDown("b", "Enter", page.reorderContext());
    expect(state.announcement).toMatchObject({ key: "device.sort.grabbed", params: { alias: "Beta" } });
    page.reorder.keyDown("b", "ArrowUp", page.reorderContext());
    expect(page.shownIds()).toEqual(["b", "a"]);
    page.reorder.keyDown("b", " ", page.reorderContext());
    await settle();
    expect(host.argsOf("reorder_devices")).toEqual([{ orderedIds: ["b", "a"] }]);
    expect(state.announcement).toMatchObject({ key: "device.sort.dropped", params: { alias: "Beta", index: 1, total: 2 } });
  });

  it("a failed reorder shows the error without a label", async () => {
    const { host, page, state } = setup([usb("a"), usb("b")], {});
    host.answer("reorder_devices", fail({ code: "device.invalid", detail: "设备列表已变化，请重试" }));
    page.reorder.keyDown("a", " ", page.reorderContext());
    page.reorder.keyDown("a", "ArrowDown", page.reorderContext());
    page.reorder.keyDown("a", " ", page.reorderContext());
    await settle();
    expect(state.sortError).toEqual({ error: { code: "device.invalid", detail: "设备列表已变化，请重试" }, labelled: false });
  });

  it("a device added during a drag cancels it with the list-changed announcement", () => {
    const { store, page, state } = setup([usb("a"), usb("b")], {});
    page.reorder.pointerDown("a", { x: 0, y: 0 }, page.reorderContext());
    page.reorder.pointerMove({ x: 0, y: 50 }, [{ id: "b", middle: 30 }]);
    store.devices = [...store.devices, usb("c")];
    page.devicesChanged();
    expect(page.reorder.state.drag).toBeNull();
    expect(state.announcement).toMatchObject({ key: "device.sort.listChanged" });
  });

  it("a rename of a device that was deleted meanwhile ends", () => {
    const { store, page, state } = setup([usb("a"), usb("b")], {});
    page.startRename("b");
    store.devices = [usb("a")];
    page.devicesChanged();
    expect(state.rename).toBeNull();
    expect(state.frozenOrder).toBeNull();
  });
});

it("does not touch Object.prototype for a device id such as __proto__", async () => {
  const { host, page, state } = setup([usb("__proto__")], { ["__proto__" as string]: "idle" } as never);
  host.answer("connect_device", fail("x"));
  await page.connect("__proto__");
  expect(Object.keys(state.operationErrors)).toEqual(["__proto__"]);
  expect(({} as Record<string, unknown>).kind).toBeUndefined();
  vi.restoreAllMocks();
});
