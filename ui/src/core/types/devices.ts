// Device statuses, the device-list snapshot and the Wi-Fi discovery, pairing and joining records.
import type { Device, DeviceList } from "./config";
import type { UserError } from "./errors";

export type DeviceStatus = "idle" | "offline" | "connected";

// The "device-status" event and the answer of `get_device_status`.
export interface DeviceStatusPayload {
  statuses: Record<string, DeviceStatus>; // by device id
  stale: boolean; // a list from the adb server is held but the latest probe failed
  probed: boolean; // a list from the adb server is held
  error: UserError | null; // "device.statusProbeFailed" while the latest probe fails
  devices: Device[];
  deviceList: DeviceList;
  statusSequence: number;
}

// The answer of the three list-preference commands.
export interface DeviceListSnapshot {
  devices: Device[];
  deviceList: DeviceList;
}

export type DiscoverySource = "mdns" | "sweep";

export interface DiscoveredDevice {
  ip: string;
  port: number;
  connectionId: string; // ip ":" port
  registered: boolean; // a configured Wi-Fi device has this ip
  source: DiscoverySource;
}

// The answer of `scan_wireless`; an mDNS failure travels here rather than as a rejection.
export interface WirelessScan {
  devices: DiscoveredDevice[];
  mdnsError: UserError | null;
}

export interface PairingTarget {
  ip: string;
  port: number;
  connectionId: string; // the pairing address
}

export interface PairRequest {
  address: string;
  code: string;
  alias?: string | null;
}

export interface JoinRequest {
  ip: string;
  port: number;
  alias?: string | null;
}

// The answer of `pair_wireless` and `join_wireless`.
export interface WirelessJoin {
  deviceId: string;
  alias: string;
  connectionId: string;
}
