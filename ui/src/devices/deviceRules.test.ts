import { describe, expect, it } from "vitest";
import type { Device, SessionInfo } from "../core/types";
import {
  appListBlockedReason,
  blockedReason,
  connectionIdOf,
  deviceParamsOn,
  isConnectable,
  latestSession,
  statusOf,
  type ShownStatus,
} from "./deviceRules";
import { usb, wifi } from "../testing/devices";

const usbDevice = usb("u", "Phone", "SER1");
const usbNoSerial = usb("n", "Blank", "");
const wifiDevice = wifi("w", "Tablet", "10.0.0.5", 5555);

describe("device status rules", () => {
  it("reads a missing or foreign status entry as unknown, own keys only", () => {
    const statuses = { a: "idle", b: "weird" } as never;
    expect(statusOf(statuses, "a")).toBe("idle");
    expect(statusOf(statuses, "b")).toBe("unknown");
    expect(statusOf(statuses, "missing")).toBe("unknown");
    expect(statusOf({}, "constructor")).toBe("unknown");
    expect(statusOf({}, "__proto__")).toBe("unknown");
  });

  it("computes the connection id like the core when the answer did not carry one", () => {
    const bare = (device: Device): Device => ({ ...device, connectionId: undefined });
    expect(connectionIdOf(bare({ ...wifiDevice, ip: " 10.0.0.5 " }))).toBe("10.0.0.5:5555");
    expect(connectionIdOf(bare({ ...usbDevice, serial: "  SER1 " }))).toBe("SER1");
    expect(connectionIdOf(bare(usbNoSerial))).toBe("");
    expect(connectionIdOf(usbDevice)).toBe("SER1");
  });

  const cases: Array<[string, Device, ShownStatus, boolean, string | null, string | null]> = [
    // name, device, status, connectable, blocked reason, app list blocked reason (environment ready)
    ["idle USB", usbDevice, "idle", true, null, null],
    ["connected USB", usbDevice, "connected", false, "device.connectBlocked.connected", null],
    ["unknown USB", usbDevice, "unknown", false, "device.connectBlocked.checking", "device.appListBlockedChecking"],
    ["offline USB", usbDevice, "offline", false, "device.connectBlocked.offline", "device.appListBlockedOffline"],
    ["offline USB without serial", usbNoSerial, "offline", false, "device.connectBlocked.noId", "device.appListBlockedOffline"],
    ["unknown USB without serial", usbNoSerial, "unknown", false, "device.connectBlocked.checking", "device.appListBlockedChecking"],
    ["idle Wi-Fi", wifiDevice, "idle", true, null, null],
    ["offline Wi-Fi", wifiDevice, "offline", true, null, null],
    ["connected Wi-Fi", wifiDevice, "connected", false, "device.connectBlocked.connected", null],
    ["unknown Wi-Fi", wifiDevice, "unknown", false, "device.connectBlocked.checking", "device.appListBlockedChecking"],
  ];
  it.each(cases)("%s: connectable, blocked reason and app list reason", (_name, device, status, connectable, reason, appReason) => {
    expect(isConnectable(device, status)).toBe(connectable);
    expect(blockedReason(device, status)).toBe(reason);
    expect(appListBlockedReason(device, status, { ready: true })).toBe(appReason);
  });

  it("blocks the app list while the environment is unknown or not ready, whatever the status", () => {
    for (const env of [null, undefined, { ready: false }]) {
      expect(appListBlockedReason(usbDevice, "idle", env)).toBe("device.appListBlockedEnv");
      expect(appListBlockedReason(wifiDevice, "connected", env)).toBe("device.appListBlockedEnv");
    }
  });
});

describe("device parameters on", () => {
  const cases: Array<[string, unknown, boolean]> = [
    ["no entry", undefined, false],
    ["enabled with a value", { enabled: true, values: { video: { maxFps: 30 } } }, true],
    ["without enabled, with a value", { values: { video: { maxFps: 30 } } }, true],
    ["disabled with a value", { enabled: false, values: { video: { maxFps: 30 } } }, false],
    ["enabled, empty groups", { enabled: true, values: { video: {} } }, false],
    ["enabled, no values", { enabled: true, values: {} }, false],
    ["a list group only", { enabled: true, values: { video: [1, 2] } }, false],
    ["a null group only", { enabled: true, values: { video: null } }, false],
    ["values not an object", { enabled: true, values: "x" }, false],
  ];
  it.each(cases)("%s", (_name, entry, on) => {
    expect(deviceParamsOn(entry as never)).toBe(on);
  });
});

describe("latest session", () => {
  const session = (id: string, deviceId: string, startedAt: number) => ({ id, deviceId, startedAt }) as SessionInfo;
  it("takes the greatest start time of the device's sessions, ended ones included", () => {
    const sessions = [session("a", "d1", 10), session("b", "d2", 99), session("c", "d1", 30), session("d", "d1", 20)];
    expect(latestSession(sessions, "d1")?.id).toBe("c");
    expect(latestSession(sessions, "d3")).toBeNull();
  });
});
