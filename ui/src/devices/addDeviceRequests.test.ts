import { describe, expect, it, vi } from "vitest";
import { ok } from "../testing/fakeHost";
import { commands, found, openAddDevice, settle, target } from "../testing/addDevice";
import { AddDeviceRequests } from "./addDeviceRequests";

function requests(mayStart = () => true) {
  const hooks = { mayStart, cancel: vi.fn(() => Promise.reject(new Error("not running"))), overtaken: vi.fn(), ended: vi.fn() };
  return { hooks, coordinator: new AddDeviceRequests(hooks) };
}

describe("the request counters", () => {
  it.each<[string, (coordinator: AddDeviceRequests) => void, boolean]>([
    ["nothing happened", () => undefined, true],
    ["the user cancelled it", (coordinator) => coordinator.cancelRunning(), true],
    ["the method changed", (coordinator) => coordinator.newView(), false],
    ["the dialog closed or opened", (coordinator) => coordinator.newEpoch(), false],
  ])("an answer after %s is wanted: %s", (_name, between, wanted) => {
    const { hooks, coordinator } = requests();
    const request = coordinator.begin("scan")!;
    between(coordinator);
    expect(coordinator.wanted(request.id)).toBe(wanted);
    coordinator.end(request.id);
    expect(hooks.overtaken).toHaveBeenCalledTimes(wanted ? 0 : 1);
    expect(hooks.ended).toHaveBeenCalledOnce();
    expect(coordinator.state).toEqual({ request: null, cancelling: false });
  });

  it("runs one request at a time, only when the dialog lets it, and asks the core once to cancel it", async () => {
    let may = false;
    const { hooks, coordinator } = requests(() => may);
    expect(coordinator.begin("scan")).toBeNull();
    may = true;
    const first = coordinator.begin("sweep")!;
    expect(coordinator.begin("detect")).toBeNull();
    expect(coordinator.running).toBe("sweep");
    coordinator.cancelRunning();
    coordinator.cancelRunning();
    expect(hooks.cancel).toHaveBeenCalledOnce();
    expect(coordinator.state.cancelling).toBe(true);
    await settle();

    // A request that is no longer the running one ends without touching the one that runs.
    coordinator.end(first.id);
    const second = coordinator.begin("detect")!;
    coordinator.end(first.id);
    expect(coordinator.running).toBe("detect");
    expect(coordinator.wanted(second.id)).toBe(true);
    expect(hooks.overtaken).not.toHaveBeenCalled();
  });
});

describe("late answers in the dialog", () => {
  it("ignores a scan answer that arrives after the dialog was closed and opened again", async () => {
    const { host, controller } = openAddDevice();
    const network = controller.network;
    controller.switchMethod("discover");
    host.hold("scan_wireless");
    const scanning = network.scan();
    await settle();
    controller.close();
    controller.open();
    controller.switchMethod("discover");
    expect(network.scanButtonDisabled).toBe(true);
    host.release(() => true, ok({ devices: [found("10.0.0.5", 5555)], mdnsError: null }));
    await scanning;
    expect(network.state.found).toEqual([]);
    expect(network.state.scanStatus).toBe("idle");
    expect(controller.requests.state.request).toBeNull();
    expect(commands(host).filter((command) => command === "cancel_wireless_scan")).toHaveLength(1);
  });

  it("switching from scan to pairing cancels the scan, waits, and detects once the scan has answered", async () => {
    const { host, controller } = openAddDevice();
    const { network, pairing } = controller;
    controller.switchMethod("discover");
    host.hold("scan_wireless");
    const scanning = network.scan();
    await settle();
    controller.switchMethod("pair");
    expect(commands(host)).toEqual(["scan_wireless", "cancel_wireless_scan"]);
    expect(pairing.status).toEqual({ key: "wireless.probeWaiting" });
    expect(pairing.canPair).toBe(false);
    host.answer("scan_pairing_targets", ok([target("10.0.0.5", 37123)]));
    host.release(() => true, ok({ devices: [found("10.0.0.9", 5555)], mdnsError: null }));
    await scanning;
    await settle();
    expect(commands(host)).toEqual(["scan_wireless", "cancel_wireless_scan", "scan_pairing_targets"]);
    expect(network.state.scanStatus).toBe("idle");
    expect(pairing.state.pairAddress).toBe("10.0.0.5:37123");
    expect(pairing.status).toEqual({ key: "wireless.pair.foundReady" });
  });

  it("a pending detect is dropped when the method changes again before the running request ends", async () => {
    const { host, controller } = openAddDevice();
    controller.switchMethod("discover");
    host.hold("scan_wireless");
    const scanning = controller.network.scan();
    await settle();
    controller.switchMethod("pair");
    expect(controller.pairing.state.pendingDetect).toBe(true);
    controller.switchMethod("usb");
    expect(controller.pairing.state.pendingDetect).toBe(false);
    host.release(() => true);
    await scanning;
    await settle();
    expect(commands(host)).not.toContain("scan_pairing_targets");
  });
});
