import { describe, expect, it } from "vitest";
import { fail, ok } from "../testing/fakeHost";
import { commands, found, joined, openAddDevice, settle } from "../testing/addDevice";

function openScan() {
  const opened = openAddDevice();
  opened.controller.switchMethod("discover");
  return { ...opened, network: opened.controller.network };
}

describe("network scan", () => {
  it("lists what the scan found and the mDNS failure, and offers the sweep", async () => {
    const { host, network } = openScan();
    const mdnsError = { code: "wireless.mdnsFailed", detail: "x" };
    host.answer("scan_wireless", ok({ devices: [found("10.0.0.5", 5555)], mdnsError }));
    expect(network.scanButtonMode).toBe("scan");
    await network.scanButton();
    expect(network.state.found.map((entry) => entry.connectionId)).toEqual(["10.0.0.5:5555"]);
    expect(network.state.mdnsError).toEqual(mdnsError);
    expect(network.status).toEqual({ key: "wireless.discover.count", params: { count: 1 } });
    expect(network.scanButtonMode).toBe("rescan");
    expect(network.sweepOffered).toBe(true);
  });

  it("says nothing was found unless mDNS failed, and offers the sweep after an empty scan", async () => {
    const { network } = openScan();
    await network.scan();
    expect(network.status).toEqual({ key: "wireless.discover.empty" });
    expect(network.sweepOffered).toBe(true);
  });

  it("adds only addresses the scan did not list, and drops alias texts of entries no longer listed", async () => {
    const { host, network } = openScan();
    const state = network.state;
    host.answer("scan_wireless", ok({ devices: [found("10.0.0.5", 5555), found("10.0.0.6", 40123)], mdnsError: null }));
    await network.scan();
    network.setFoundAlias("10.0.0.6:40123", "Kept");
    network.setFoundAlias("10.0.0.5:5555", "Also kept");
    host.answer("scan_wireless_ports", ok([found("10.0.0.5", 5555, false, "sweep"), found("10.0.0.8", 5555, false, "sweep"), found("10.0.0.8", 5555, false, "sweep")]));
    await network.sweep();
    expect(state.found.map((entry) => [entry.connectionId, entry.source])).toEqual([
      ["10.0.0.5:5555", "mdns"],
      ["10.0.0.6:40123", "mdns"],
      ["10.0.0.8:5555", "sweep"],
    ]);
    expect(state.sweepStatus).toBe("done");

    host.answer("scan_wireless", ok({ devices: [found("10.0.0.6", 40123)], mdnsError: null }));
    await network.scan();
    expect(state.foundAliases).toEqual({ "10.0.0.6:40123": "Kept" });
  });

  it("shows a failed scan and a failed sweep", async () => {
    const { host, network } = openScan();
    host.answer("scan_wireless", fail("boom"));
    await network.scan();
    expect(network.state.scanStatus).toBe("error");
    expect(network.status).toEqual({ error: "boom" });
    host.answer("scan_wireless_ports", fail({ code: "wireless.sweepUnavailable" }));
    await network.sweep();
    expect(network.state.sweepError).toEqual({ code: "wireless.sweepUnavailable" });
    expect(network.state.sweepStatus).toBe("done");
  });

  it("runs one request at a time: the button cancels a running scan once, and a sweep waits", async () => {
    const { host, controller, network } = openScan();
    host.hold("scan_wireless");
    host.answer("cancel_wireless_scan", fail("not running"));
    const scanning = network.scanButton();
    await settle();
    expect(network.scanButtonMode).toBe("cancel");
    await network.sweep();
    await network.scanButton();
    await network.scanButton();
    expect(commands(host)).toEqual(["scan_wireless", "cancel_wireless_scan"]);
    expect(network.status).toEqual({ key: "wireless.probeWaiting" });
    expect(network.scanButtonDisabled).toBe(true);
    host.release(() => true, ok({ devices: [found("10.0.0.5", 5555)], mdnsError: null }));
    await scanning;
    // A scan stopped by the user still shows what it found.
    expect(network.state.found).toHaveLength(1);
    expect(controller.requests.state.request).toBeNull();
    expect(controller.requests.state.cancelling).toBe(false);
  });

  it("marks every found entry with the joined ip as added, and keeps the dialog open", async () => {
    const { host, network, closed } = openScan();
    const state = network.state;
    host.answer("scan_wireless", ok({ devices: [found("10.0.0.5", 5555), found("10.0.0.5", 41000), found("10.0.0.6", 5555)], mdnsError: null }));
    await network.scan();
    network.setFoundAlias("10.0.0.5:41000", "  Kitchen  ");
    await network.join(state.found[1]);
    expect(host.argsOf("join_wireless")).toEqual([{ request: { ip: "10.0.0.5", port: 41000, alias: "Kitchen" } }]);
    expect(state.found.map((entry) => entry.registered)).toEqual([true, true, false]);
    expect(state.joinedAlias).toBe("Kitchen");
    expect(closed).not.toHaveBeenCalled();

    await network.join(state.found[2]);
    expect(host.argsOf("join_wireless")[1]).toEqual({ request: { ip: "10.0.0.6", port: 5555 } });
  });

  it("shows a failed join, or a failed status reload after it, under its entry", async () => {
    const { host, network } = openScan();
    const state = network.state;
    host.answer("scan_wireless", ok({ devices: [found("10.0.0.5", 5555)], mdnsError: null }));
    await network.scan();
    host.answer("join_wireless", fail({ code: "wireless.connectFailed" }));
    await network.join(state.found[0]);
    expect([state.joinErrorId, state.joinError]).toEqual(["10.0.0.5:5555", { code: "wireless.connectFailed" }]);
    host.answer("join_wireless", ok(joined("x")));
    host.answer("get_device_status", fail("gone"));
    await network.join(state.found[0]);
    expect([state.joinErrorId, state.joinError, state.found[0].registered]).toEqual(["10.0.0.5:5555", "gone", false]);
    expect(state.joiningId).toBeNull();
  });
});
