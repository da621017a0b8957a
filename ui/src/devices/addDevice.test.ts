import { afterEach, describe, expect, it, vi } from "vitest";
import { createApi } from "../core/api";
import type { DiscoveredDevice, PairingTarget } from "../core/types";
import { sampleConfig, sampleDeviceStatus } from "../testing/defaultAnswers";
import { createFakeHost, fail, ok, respond, type FakeHost } from "../testing/fakeHost";
import { translate } from "../texts/translate";
import { AddDeviceController } from "./addDevice";

const found = (ip: string, port: number, registered = false, source: "mdns" | "sweep" = "mdns"): DiscoveredDevice => ({
  ip,
  port,
  connectionId: `${ip}:${port}`,
  registered,
  source,
});
const target = (ip: string, port: number): PairingTarget => ({ ip, port, connectionId: `${ip}:${port}` });
const joined = (alias: string) => ({ deviceId: "dev-new", alias, connectionId: "10.0.0.5:5555" });

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function setup(deviceCount = 3) {
  const host = createFakeHost({
    answers: {
      scan_wireless: ok({ devices: [], mdnsError: null }),
      scan_wireless_ports: ok([]),
      scan_pairing_targets: ok([]),
      cancel_wireless_scan: ok(null),
      get_device_status: ok(sampleDeviceStatus()),
      add_device: ok(sampleConfig()),
      join_wireless: respond((args: { request: { alias?: string | null } }) => joined(args.request.alias ?? "Pixel")),
      pair_wireless: ok(joined("Paired")),
    },
  });
  const api = createApi(host.bridge);
  const closed = vi.fn();
  const controller = new AddDeviceController({
    scanWireless: api.scanWireless,
    scanWirelessPorts: api.scanWirelessPorts,
    scanPairingTargets: api.scanPairingTargets,
    cancelWirelessScan: api.cancelWirelessScan,
    pairWireless: api.pairWireless,
    joinWireless: api.joinWireless,
    addDevice: api.addDevice,
    reloadStatus: api.getDeviceStatus,
    deviceCount: () => deviceCount,
    defaultAlias: (count) => translate("device.defaultAlias", { count }, "en"),
    closed,
  });
  controller.open();
  return { host, controller, state: controller.state, closed };
}

const commands = (host: FakeHost) => host.calls.map((call) => call.command);

describe("USB and address", () => {
  it("adds a USB device without serial or alias under the default alias counting the devices plus one", async () => {
    const { host, controller, closed } = setup(3);
    await controller.save();
    expect(host.argsOf("add_device")).toEqual([
      { device: { id: "", alias: "Device 4", kind: "usb", serial: "", ip: "", port: 0, lastSessionStartedAt: null } },
    ]);
    expect(commands(host)).toEqual(["add_device", "get_device_status"]);
    expect(closed).toHaveBeenCalledOnce();
    expect(controller.state.open).toBe(false);
  });

  it.each<[string, string, number]>([
    ["an empty port", "", 5555],
    ["a zero port", "0", 5555],
    ["a port", " 37123 ", 37123],
  ])("adds an address with %s", async (_name, port, sent) => {
    const { host, controller, state } = setup();
    controller.switchMethod("address");
    state.ip = "  10.0.0.7 ";
    state.alias = "  Tablet ";
    state.serial = "left over";
    state.port = port;
    await controller.save();
    expect(host.argsOf("add_device")).toEqual([
      { device: { id: "", alias: "Tablet", kind: "wifi", serial: "", ip: "10.0.0.7", port: sent, lastSessionStartedAt: null } },
    ]);
  });

  it("refuses an address without ip, and an impossible port with a clear error before anything is sent", async () => {
    const { host, controller, state } = setup();
    controller.switchMethod("address");
    state.ip = "   ";
    expect(controller.canSave).toBe(false);
    await controller.save();
    state.ip = "10.0.0.7";
    for (const port of ["65536", "12.5", "-1"]) {
      state.port = port;
      await controller.save();
      expect(state.saveError).toEqual({ code: "wireless.editPort.invalid" });
    }
    expect(host.calls).toEqual([]);
    expect(state.open).toBe(true);
  });

  it("shows a failed add under the form and stays open; a failed status reload after an add is ignored", async () => {
    const { host, controller, state, closed } = setup();
    const error = { code: "device.invalid", detail: "连接标识 SER 已被其他设备使用" };
    host.answer("add_device", fail(error));
    state.serial = "SER";
    await controller.save();
    expect(state.saveError).toEqual(error);
    expect(state.saving).toBe(false);
    expect(closed).not.toHaveBeenCalled();

    host.answer("add_device", ok(sampleConfig()));
    host.answer("get_device_status", fail("adb gone"));
    await controller.save();
    expect(state.saveError).toBeNull();
    expect(closed).toHaveBeenCalledOnce();
  });

  it("cannot be closed while saving", async () => {
    const { host, controller, closed } = setup();
    host.hold("add_device");
    const saving = controller.save();
    await settle();
    expect(controller.close()).toBe(false);
    expect(closed).not.toHaveBeenCalled();
    host.release(() => true);
    await saving;
    expect(closed).toHaveBeenCalledOnce();
  });
});

describe("network scan", () => {
  it("lists what the scan found and the mDNS failure, and offers the sweep", async () => {
    const { host, controller, state } = setup();
    controller.switchMethod("discover");
    const mdnsError = { code: "wireless.mdnsFailed", detail: "x" };
    host.answer("scan_wireless", ok({ devices: [found("10.0.0.5", 5555)], mdnsError }));
    expect(controller.scanButtonMode).toBe("scan");
    await controller.scanButton();
    expect(state.found.map((entry) => entry.connectionId)).toEqual(["10.0.0.5:5555"]);
    expect(state.mdnsError).toEqual(mdnsError);
    expect(controller.discoverStatus).toEqual({ key: "wireless.discover.count", params: { count: 1 } });
    expect(controller.scanButtonMode).toBe("rescan");
    expect(controller.sweepOffered).toBe(true);
  });

  it("says nothing was found unless mDNS failed, and offers the sweep after an empty scan", async () => {
    const { controller } = setup();
    controller.switchMethod("discover");
    await controller.scan();
    expect(controller.discoverStatus).toEqual({ key: "wireless.discover.empty" });
    expect(controller.sweepOffered).toBe(true);
  });

  it("adds only addresses the scan did not list, and drops alias texts of entries no longer listed", async () => {
    const { host, controller, state } = setup();
    controller.switchMethod("discover");
    host.answer("scan_wireless", ok({ devices: [found("10.0.0.5", 5555), found("10.0.0.6", 40123)], mdnsError: null }));
    await controller.scan();
    controller.setFoundAlias("10.0.0.6:40123", "Kept");
    controller.setFoundAlias("10.0.0.5:5555", "Also kept");
    host.answer("scan_wireless_ports", ok([found("10.0.0.5", 5555, false, "sweep"), found("10.0.0.8", 5555, false, "sweep"), found("10.0.0.8", 5555, false, "sweep")]));
    await controller.sweep();
    expect(state.found.map((entry) => [entry.connectionId, entry.source])).toEqual([
      ["10.0.0.5:5555", "mdns"],
      ["10.0.0.6:40123", "mdns"],
      ["10.0.0.8:5555", "sweep"],
    ]);
    expect(state.sweepStatus).toBe("done");

    host.answer("scan_wireless", ok({ devices: [found("10.0.0.6", 40123)], mdnsError: null }));
    await controller.scan();
    expect(state.foundAliases).toEqual({ "10.0.0.6:40123": "Kept" });
  });

  it("shows a failed scan and a failed sweep", async () => {
    const { host, controller, state } = setup();
    controller.switchMethod("discover");
    host.answer("scan_wireless", fail("boom"));
    await controller.scan();
    expect(state.scanStatus).toBe("error");
    expect(controller.discoverStatus).toEqual({ error: "boom" });
    host.answer("scan_wireless_ports", fail({ code: "wireless.sweepUnavailable" }));
    await controller.sweep();
    expect(state.sweepError).toEqual({ code: "wireless.sweepUnavailable" });
    expect(state.sweepStatus).toBe("done");
  });

  it("runs one request at a time: the button cancels a running scan once, and a sweep waits", async () => {
    const { host, controller, state } = setup();
    controller.switchMethod("discover");
    host.hold("scan_wireless");
    host.answer("cancel_wireless_scan", fail("not running"));
    const scanning = controller.scanButton();
    await settle();
    expect(controller.scanButtonMode).toBe("cancel");
    await controller.sweep();
    await controller.scanButton();
    await controller.scanButton();
    expect(commands(host)).toEqual(["scan_wireless", "cancel_wireless_scan"]);
    expect(controller.discoverStatus).toEqual({ key: "wireless.probeWaiting" });
    expect(controller.scanButtonDisabled).toBe(true);
    host.release(() => true, ok({ devices: [found("10.0.0.5", 5555)], mdnsError: null }));
    await scanning;
    // A scan stopped by the user still shows what it found.
    expect(state.found).toHaveLength(1);
    expect(state.request).toBeNull();
    expect(state.cancelling).toBe(false);
  });

  it("ignores a scan answer that arrives after the dialog was closed and opened again", async () => {
    const { host, controller, state } = setup();
    controller.switchMethod("discover");
    host.hold("scan_wireless");
    const scanning = controller.scan();
    await settle();
    controller.close();
    controller.open();
    controller.switchMethod("discover");
    expect(controller.scanButtonDisabled).toBe(true);
    host.release(() => true, ok({ devices: [found("10.0.0.5", 5555)], mdnsError: null }));
    await scanning;
    expect(state.found).toEqual([]);
    expect(state.scanStatus).toBe("idle");
    expect(state.request).toBeNull();
    expect(commands(host).filter((command) => command === "cancel_wireless_scan")).toHaveLength(1);
  });

  it("marks every found entry with the joined ip as added, and keeps the dialog open", async () => {
    const { host, controller, state, closed } = setup();
    controller.switchMethod("discover");
    host.answer("scan_wireless", ok({ devices: [found("10.0.0.5", 5555), found("10.0.0.5", 41000), found("10.0.0.6", 5555)], mdnsError: null }));
    await controller.scan();
    controller.setFoundAlias("10.0.0.5:41000", "  Kitchen  ");
    await controller.join(state.found[1]);
    expect(host.argsOf("join_wireless")).toEqual([{ request: { ip: "10.0.0.5", port: 41000, alias: "Kitchen" } }]);
    expect(state.found.map((entry) => entry.registered)).toEqual([true, true, false]);
    expect(state.joinedAlias).toBe("Kitchen");
    expect(closed).not.toHaveBeenCalled();

    await controller.join(state.found[2]);
    expect(host.argsOf("join_wireless")[1]).toEqual({ request: { ip: "10.0.0.6", port: 5555 } });
  });

  it("shows a failed join, or a failed status reload after it, under its entry", async () => {
    const { host, controller, state } = setup();
    controller.switchMethod("discover");
    host.answer("scan_wireless", ok({ devices: [found("10.0.0.5", 5555)], mdnsError: null }));
    await controller.scan();
    host.answer("join_wireless", fail({ code: "wireless.connectFailed" }));
    await controller.join(state.found[0]);
    expect([state.joinErrorId, state.joinError]).toEqual(["10.0.0.5:5555", { code: "wireless.connectFailed" }]);
    host.answer("join_wireless", ok(joined("x")));
    host.answer("get_device_status", fail("gone"));
    await controller.join(state.found[0]);
    expect([state.joinErrorId, state.joinError, state.found[0].registered]).toEqual(["10.0.0.5:5555", "gone", false]);
    expect(state.joiningId).toBeNull();
  });
});

describe("pairing", () => {
  it("switching from scan to pairing cancels the scan, waits, and detects once the scan has answered", async () => {
    const { host, controller, state } = setup();
    controller.switchMethod("discover");
    host.hold("scan_wireless");
    const scanning = controller.scan();
    await settle();
    controller.switchMethod("pair");
    expect(commands(host)).toEqual(["scan_wireless", "cancel_wireless_scan"]);
    expect(controller.pairStatus).toEqual({ key: "wireless.probeWaiting" });
    expect(controller.canPair).toBe(false);
    host.answer("scan_pairing_targets", ok([target("10.0.0.5", 37123)]));
    host.release(() => true, ok({ devices: [found("10.0.0.9", 5555)], mdnsError: null }));
    await scanning;
    await settle();
    expect(commands(host)).toEqual(["scan_wireless", "cancel_wireless_scan", "scan_pairing_targets"]);
    expect(state.scanStatus).toBe("idle");
    expect(state.pairAddress).toBe("10.0.0.5:37123");
    expect(controller.pairStatus).toEqual({ key: "wireless.pair.foundReady" });
  });

  it("a single target fills an empty address, but not one the user typed into while the detect ran", async () => {
    const { host, controller, state } = setup();
    host.hold("scan_pairing_targets");
    controller.switchMethod("pair");
    controller.editAddress("192.168.1.9:4");
    host.release(() => true, ok([target("10.0.0.5", 37123)]));
    await settle();
    expect(state.pairAddress).toBe("192.168.1.9:4");
    expect(state.autoFilled).toBe(false);
    expect(controller.targetsOffered).toBe(true);
    controller.chooseTarget(state.targets[0]);
    expect(state.pairAddress).toBe("10.0.0.5:37123");
  });

  it("clears an auto-filled address when a later detect finds none or several", async () => {
    const { host, controller, state } = setup();
    host.answer("scan_pairing_targets", ok([target("10.0.0.5", 37123)]));
    controller.switchMethod("pair");
    await settle();
    expect([state.pairAddress, state.autoFilled]).toEqual(["10.0.0.5:37123", true]);
    expect(controller.targetsOffered).toBe(false);

    host.answer("scan_pairing_targets", ok([target("10.0.0.5", 37123), target("10.0.0.6", 40000)]));
    await controller.detect();
    expect(state.pairAddress).toBe("");
    expect(controller.pairStatus).toEqual({ key: "wireless.pair.multiple", params: { count: 2 } });

    host.answer("scan_pairing_targets", ok([target("10.0.0.5", 37123)]));
    await controller.detect();
    host.answer("scan_pairing_targets", ok([]));
    await controller.detect();
    expect([state.pairAddress, state.detectStatus]).toEqual(["", "none"]);

    host.answer("scan_pairing_targets", fail({ code: "wireless.mdnsFailed" }));
    await controller.detect();
    expect(controller.pairStatus).toEqual({ error: { code: "wireless.mdnsFailed" } });
  });

  it.each<[string, boolean]>([
    ["12345", false],
    ["1234567", false],
    ["12a456", false],
    ["", false],
    [" 123456 ", true],
  ])("a code %j makes pairing possible: %s", async (code, valid) => {
    const { controller, state } = setup();
    controller.switchMethod("pair");
    await settle();
    controller.editAddress("10.0.0.5:37123");
    state.pairCode = code;
    expect(controller.canPair).toBe(valid);
  });

  it("pairs with the address and code trimmed, reloads the statuses and closes, emptying the code", async () => {
    const { host, controller, state, closed } = setup();
    controller.switchMethod("pair");
    await settle();
    controller.editAddress(" 10.0.0.5:37123 ");
    state.pairCode = " 482913 ";
    state.alias = "  ";
    await controller.pair();
    expect(host.argsOf("pair_wireless")).toEqual([{ request: { address: "10.0.0.5:37123", code: "482913" } }]);
    expect(commands(host).slice(-2)).toEqual(["pair_wireless", "get_device_status"]);
    expect(closed).toHaveBeenCalledOnce();
    expect(state.pairCode).toBe("");
  });

  it("keeps the dialog open after a failed pairing or a failed reload, and never lets the code out elsewhere", async () => {
    const spies = (["log", "info", "warn", "error", "debug"] as const).map((name) => vi.spyOn(console, name));
    const { host, controller, state, closed } = setup();
    controller.switchMethod("pair");
    await settle();
    controller.editAddress("10.0.0.5:37123");
    state.pairCode = "604211";
    state.alias = " Den ";
    host.answer("pair_wireless", fail({ code: "wireless.pairFailed", detail: "wrong code" }));
    await controller.pair();
    expect(state.pairError).toEqual({ code: "wireless.pairFailed", detail: "wrong code" });
    host.answer("pair_wireless", ok(joined("Den")));
    host.answer("get_device_status", fail("gone"));
    await controller.pair();
    expect(state.pairError).toBe("gone");
    expect(closed).not.toHaveBeenCalled();
    expect(state.pairCode).toBe("604211");

    const carrying = host.calls.filter((call) => JSON.stringify(call.args).includes("604211"));
    expect(carrying.map((call) => call.command)).toEqual(["pair_wireless", "pair_wireless"]);
    expect(host.argsOf("pair_wireless")[0]).toEqual({ request: { address: "10.0.0.5:37123", code: "604211", alias: "Den" } });
    for (const spy of spies) {
      expect(JSON.stringify(spy.mock.calls)).not.toContain("604211");
    }
    for (let index = 0; index < localStorage.length; index++) {
      expect(localStorage.getItem(localStorage.key(index)!)).not.toContain("604211");
    }
    controller.close();
    expect(state.pairCode).toBe("");
  });

  it("a pending detect is dropped when the method changes again before the running request ends", async () => {
    const { host, controller } = setup();
    controller.switchMethod("discover");
    host.hold("scan_wireless");
    const scanning = controller.scan();
    await settle();
    controller.switchMethod("pair");
    expect(controller.state.pendingDetect).toBe(true);
    controller.switchMethod("usb");
    expect(controller.state.pendingDetect).toBe(false);
    host.release(() => true);
    await scanning;
    await settle();
    expect(commands(host)).not.toContain("scan_pairing_targets");
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});
