import { describe, expect, it } from "vitest";
import type { Device } from "../core/types";
import { cardView, sortChoice } from "./cardView";
import type { ShownStatus } from "./deviceRules";
import { commandLine, entryButton, launchCommand, wheelScroll } from "./launchBar";
import { usb, wifi } from "../testing/devices";

const phone = usb("u", "Phone", "SER1");
const blank = usb("n", "Blank", "");
const tablet = wifi("w", "Tablet", "10.0.0.5", 5555);

describe("device card", () => {
  it("an offline Wi-Fi device offers to reconnect with an enabled connect button and a port button", () => {
    const view = cardView(tablet, "offline", false);
    expect(view).toMatchObject({
      connectionId: "10.0.0.5:5555",
      kindTag: "WiFi",
      statusKey: "device.status.offline",
      offlineHintKey: "device.offlineTryConnect",
      canEditPort: true,
      action: { kind: "connect", labelKey: "device.connect", disabled: false, tipKey: "device.connectHint.offlineWifi" },
    });
  });

  it("an offline USB device cannot connect and says why", () => {
    expect(cardView(phone, "offline", false)).toMatchObject({
      kindTag: "USB",
      offlineHintKey: "device.offlineNotConnectable",
      canEditPort: false,
      action: { kind: "connect", disabled: true, tipKey: "device.connectBlocked.offline" },
    });
    expect(cardView(blank, "offline", false)).toMatchObject({
      connectionId: "",
      offlineHintKey: "device.offlineSerialPending",
      action: { disabled: true, tipKey: "device.connectBlocked.noId" },
    });
  });

  it.each<[Device, ShownStatus, boolean, object]>([
    [phone, "idle", false, { kind: "connect", labelKey: "device.connect", disabled: false, tipKey: "device.connectHint.connect" }],
    [phone, "idle", true, { kind: "connect", labelKey: "device.connecting", disabled: true }],
    [phone, "unknown", false, { kind: "connect", disabled: true, tipKey: "device.connectBlocked.checking" }],
    [phone, "connected", false, { kind: "disconnect", labelKey: "device.disconnect", disabled: false, tipKey: "device.connectHint.connected" }],
    [tablet, "connected", true, { kind: "disconnect", labelKey: "device.disconnecting", disabled: true }],
  ])("%j %s busy=%s acts as %j", (device, status, busy, action) => {
    expect(cardView(device, status, busy).action).toMatchObject(action);
  });

  it("the sort choice sets another mode, ignores manual again and flips the current direction", () => {
    const directions = { status: "asc", name: "desc", lastConnected: "desc" } as const;
    expect(sortChoice("manual", directions, "name")).toEqual({ command: "mode", mode: "name" });
    expect(sortChoice("manual", directions, "manual")).toEqual({ command: "none" });
    expect(sortChoice("name", directions, "name")).toEqual({ command: "direction", mode: "name", direction: "asc" });
    expect(sortChoice("status", directions, "status")).toEqual({ command: "direction", mode: "status", direction: "desc" });
  });
});

describe("launch bar", () => {
  it("builds the command with the connection id, unquoted, or says why there is none", () => {
    expect(launchCommand(null, () => [])).toEqual({ kind: "pickDevice" });
    expect(launchCommand(blank, () => ["--no-audio"])).toEqual({ kind: "noCommand" });
    const command = launchCommand(tablet, () => ["--window-title", "My phone", "--no-audio"]);
    expect(command).toEqual({
      kind: "command",
      connectionId: "10.0.0.5:5555",
      args: ["--window-title", "My phone", "--no-audio"],
      line: "scrcpy -s 10.0.0.5:5555 --window-title My phone --no-audio",
    });
    expect(commandLine("SER1", [])).toBe("scrcpy -s SER1");
  });

  it.each<[Device | null, ShownStatus, boolean, object]>([
    [null, "unknown", false, { action: null, label: { key: "launchbar.entryLabel.none" }, tipKey: "launchbar.entryTitle.noDevice", enabled: false }],
    [phone, "idle", false, { action: "connect", label: { key: "launchbar.entryLabel.connect", params: { alias: "Phone" } }, tipKey: "launchbar.entryTitle.connect", enabled: true }],
    [phone, "idle", true, { action: "connect", tipKey: "launchbar.entryTitle.busy", enabled: false }],
    [phone, "connected", false, { action: "disconnect", label: { key: "launchbar.entryLabel.disconnect", params: { alias: "Phone" } }, tipKey: "launchbar.entryTitle.disconnect", enabled: true }],
    [phone, "offline", false, { action: null, tipKey: "device.connectBlocked.offline", enabled: false }],
    [tablet, "offline", false, { action: "connect", tipKey: "launchbar.entryTitle.connect", enabled: true }],
    [blank, "idle", false, { action: null, tipKey: "device.connectBlocked.noId", enabled: false }],
  ])("entry for %j %s running=%s", (device, status, running, expected) => {
    expect(entryButton(device, status, running)).toMatchObject(expected);
  });

  it.each<[number, number, number, number]>([
    // deltaX, deltaY, deltaMode, pixels
    [0, 30, 0, 30],
    [-40, 10, 0, -40],
    [0, 3, 1, 48],
    [0, -1, 2, -500],
  ])("a wheel of %d/%d in mode %d scrolls %d px", (deltaX, deltaY, deltaMode, pixels) => {
    expect(wheelScroll({ deltaX, deltaY, deltaMode }, 500)).toBe(pixels);
  });
});
