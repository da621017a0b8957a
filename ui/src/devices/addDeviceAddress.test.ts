import { describe, expect, it } from "vitest";
import { sampleConfig } from "../testing/defaultAnswers";
import { fail, ok } from "../testing/fakeHost";
import { commands, openAddDevice, settle } from "../testing/addDevice";

describe("USB and address", () => {
  it("adds a USB device without serial or alias under the default alias counting the devices plus one", async () => {
    const { host, controller, closed } = openAddDevice(3);
    await controller.address.save();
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
    const { host, controller, state } = openAddDevice();
    const address = controller.address;
    controller.switchMethod("address");
    address.state.ip = "  10.0.0.7 ";
    state.alias = "  Tablet ";
    address.state.serial = "left over";
    address.state.port = port;
    await address.save();
    expect(host.argsOf("add_device")).toEqual([
      { device: { id: "", alias: "Tablet", kind: "wifi", serial: "", ip: "10.0.0.7", port: sent, lastSessionStartedAt: null } },
    ]);
  });

  it("refuses an address without ip, and an impossible port with a clear error before anything is sent", async () => {
    const { host, controller, state } = openAddDevice();
    const address = controller.address;
    controller.switchMethod("address");
    address.state.ip = "   ";
    expect(address.canSave).toBe(false);
    await address.save();
    address.state.ip = "10.0.0.7";
    for (const port of ["65536", "12.5", "-1"]) {
      address.state.port = port;
      await address.save();
      expect(address.state.saveError).toEqual({ code: "wireless.editPort.invalid" });
    }
    expect(host.calls).toEqual([]);
    expect(state.open).toBe(true);
  });

  it("shows a failed add under the form and stays open; a failed status reload after an add is ignored", async () => {
    const { host, controller, closed } = openAddDevice();
    const address = controller.address;
    const error = { code: "device.invalid", detail: "连接标识 SER 已被其他设备使用" };
    host.answer("add_device", fail(error));
    address.state.serial = "SER";
    await address.save();
    expect(address.state.saveError).toEqual(error);
    expect(address.state.saving).toBe(false);
    expect(closed).not.toHaveBeenCalled();

    host.answer("add_device", ok(sampleConfig()));
    host.answer("get_device_status", fail("adb gone"));
    await address.save();
    expect(address.state.saveError).toBeNull();
    expect(closed).toHaveBeenCalledOnce();
  });

  it("cannot be closed while saving", async () => {
    const { host, controller, closed } = openAddDevice();
    host.hold("add_device");
    const saving = controller.address.save();
    await settle();
    expect(controller.close()).toBe(false);
    expect(closed).not.toHaveBeenCalled();
    host.release(() => true);
    await saving;
    expect(closed).toHaveBeenCalledOnce();
  });
});
