import { afterEach, describe, expect, it, vi } from "vitest";
import { fail, ok } from "../testing/fakeHost";
import { commands, joined, openAddDevice, settle, target } from "../testing/addDevice";

function openPairing() {
  const opened = openAddDevice();
  return { ...opened, pairing: opened.controller.pairing };
}

describe("pairing", () => {
  it("a single target fills an empty address, but not one the user typed into while the detect ran", async () => {
    const { host, controller, pairing } = openPairing();
    host.hold("scan_pairing_targets");
    controller.switchMethod("pair");
    pairing.editAddress("192.168.1.9:4");
    host.release(() => true, ok([target("10.0.0.5", 37123)]));
    await settle();
    expect(pairing.state.pairAddress).toBe("192.168.1.9:4");
    expect(pairing.state.autoFilled).toBe(false);
    expect(pairing.targetsOffered).toBe(true);
    pairing.chooseTarget(pairing.state.targets[0]);
    expect(pairing.state.pairAddress).toBe("10.0.0.5:37123");
  });

  it("clears an auto-filled address when a later detect finds none or several", async () => {
    const { host, controller, pairing } = openPairing();
    const state = pairing.state;
    host.answer("scan_pairing_targets", ok([target("10.0.0.5", 37123)]));
    controller.switchMethod("pair");
    await settle();
    expect([state.pairAddress, state.autoFilled]).toEqual(["10.0.0.5:37123", true]);
    expect(pairing.targetsOffered).toBe(false);

    host.answer("scan_pairing_targets", ok([target("10.0.0.5", 37123), target("10.0.0.6", 40000)]));
    await pairing.detect();
    expect(state.pairAddress).toBe("");
    expect(pairing.status).toEqual({ key: "wireless.pair.multiple", params: { count: 2 } });

    host.answer("scan_pairing_targets", ok([target("10.0.0.5", 37123)]));
    await pairing.detect();
    host.answer("scan_pairing_targets", ok([]));
    await pairing.detect();
    expect([state.pairAddress, state.detectStatus]).toEqual(["", "none"]);

    host.answer("scan_pairing_targets", fail({ code: "wireless.mdnsFailed" }));
    await pairing.detect();
    expect(pairing.status).toEqual({ error: { code: "wireless.mdnsFailed" } });
  });

  it.each<[string, boolean]>([
    ["12345", false],
    ["1234567", false],
    ["12a456", false],
    ["", false],
    [" 123456 ", true],
  ])("a code %j makes pairing possible: %s", async (code, valid) => {
    const { controller, pairing } = openPairing();
    controller.switchMethod("pair");
    await settle();
    pairing.editAddress("10.0.0.5:37123");
    pairing.state.pairCode = code;
    expect(pairing.canPair).toBe(valid);
  });

  it("pairs with the address and code trimmed, reloads the statuses and closes, emptying the code", async () => {
    const { host, controller, state, pairing, closed } = openPairing();
    controller.switchMethod("pair");
    await settle();
    pairing.editAddress(" 10.0.0.5:37123 ");
    pairing.state.pairCode = " 482913 ";
    state.alias = "  ";
    await pairing.pair();
    expect(host.argsOf("pair_wireless")).toEqual([{ request: { address: "10.0.0.5:37123", code: "482913" } }]);
    expect(commands(host).slice(-2)).toEqual(["pair_wireless", "get_device_status"]);
    expect(closed).toHaveBeenCalledOnce();
    expect(pairing.state.pairCode).toBe("");
  });

  it("keeps the dialog open after a failed pairing or a failed reload, and never lets the code out elsewhere", async () => {
    const spies = (["log", "info", "warn", "error", "debug"] as const).map((name) => vi.spyOn(console, name));
    const { host, controller, state, pairing, closed } = openPairing();
    controller.switchMethod("pair");
    await settle();
    pairing.editAddress("10.0.0.5:37123");
    pairing.state.pairCode = "604211";
    state.alias = " Den ";
    host.answer("pair_wireless", fail({ code: "wireless.pairFailed", detail: "wrong code" }));
    await pairing.pair();
    expect(pairing.state.pairError).toEqual({ code: "wireless.pairFailed", detail: "wrong code" });
    host.answer("pair_wireless", ok(joined("Den")));
    host.answer("get_device_status", fail("gone"));
    await pairing.pair();
    expect(pairing.state.pairError).toBe("gone");
    expect(closed).not.toHaveBeenCalled();
    expect(pairing.state.pairCode).toBe("604211");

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
    expect(pairing.state.pairCode).toBe("");
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});
