// The add-device dialog's controller against the fake host, and the records its tests build.
import { vi } from "vitest";
import { createApi } from "../core/api";
import type { DiscoveredDevice, PairingTarget } from "../core/types";
import { AddDeviceController } from "../devices/addDevice";
import { translate } from "../texts/translate";
import { sampleConfig, sampleDeviceStatus } from "./defaultAnswers";
import { createFakeHost, ok, respond, type FakeHost } from "./fakeHost";

export const found = (ip: string, port: number, registered = false, source: "mdns" | "sweep" = "mdns"): DiscoveredDevice => ({
  ip,
  port,
  connectionId: `${ip}:${port}`,
  registered,
  source,
});
export const target = (ip: string, port: number): PairingTarget => ({ ip, port, connectionId: `${ip}:${port}` });
export const joined = (alias: string) => ({ deviceId: "dev-new", alias, connectionId: "10.0.0.5:5555" });

export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// An opened dialog with `deviceCount` devices registered.
export function openAddDevice(deviceCount = 3) {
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

export const commands = (host: FakeHost) => host.calls.map((call) => call.command);
