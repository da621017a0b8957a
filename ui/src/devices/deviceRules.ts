// What a device's status allows: the status shown, whether it can connect and why not, whether its apps
// can be listed, whether its own parameters are on, and its latest session. Shared by the devices page,
// the launch bar and the apps panel.
import type { Device, DeviceStatus, EnvStatus, OverrideEntry, SessionInfo } from "../core/types";
import type { TextKey } from "../texts/translate";

// A device without a status entry is "unknown" until the tracker reports it.
export type ShownStatus = DeviceStatus | "unknown";

export type StatusMap = Readonly<Record<string, DeviceStatus>>;

export function statusOf(statuses: StatusMap, deviceId: string): ShownStatus {
  // Own keys only: a device id such as "constructor" must not find Object.prototype's member.
  if (!Object.hasOwn(statuses, deviceId)) return "unknown";
  const status = statuses[deviceId];
  return status === "idle" || status === "offline" || status === "connected" ? status : "unknown";
}

// What adb calls the device's serial. The core writes it into every answer; a device built in the page
// without it gets the same rule the core uses.
export function connectionIdOf(device: Device): string {
  if (typeof device.connectionId === "string") return device.connectionId;
  return device.kind === "wifi" ? `${device.ip.trim()}:${device.port}` : device.serial.trim();
}

export function isConnectable(device: Device, status: ShownStatus): boolean {
  if (connectionIdOf(device) === "") return false;
  return status === "idle" || (status === "offline" && device.kind === "wifi");
}

export type BlockedReasonKey =
  | "device.connectBlocked.connected"
  | "device.connectBlocked.checking"
  | "device.connectBlocked.offline"
  | "device.connectBlocked.noId";

export function blockedReason(device: Device, status: ShownStatus): BlockedReasonKey | null {
  if (isConnectable(device, status)) return null;
  if (status === "connected") return "device.connectBlocked.connected";
  if (status === "unknown") return "device.connectBlocked.checking";
  if (status === "offline" && connectionIdOf(device) !== "") return "device.connectBlocked.offline";
  return "device.connectBlocked.noId";
}

export type AppListBlockedKey =
  | "device.appListBlockedEnv"
  | "device.connectBlocked.noId"
  | "device.appListBlockedOffline"
  | "device.appListBlockedChecking";

export function appListBlockedReason(
  device: Device,
  status: ShownStatus,
  env: Pick<EnvStatus, "ready"> | null | undefined,
): AppListBlockedKey | null {
  if (!env || env.ready !== true) return "device.appListBlockedEnv";
  if (status === "unknown") return "device.appListBlockedChecking";
  if (status === "offline" && device.kind !== "wifi") return "device.appListBlockedOffline";
  return connectionIdOf(device) === "" ? "device.connectBlocked.noId" : null;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// On when the entry counts as enabled (anything but an explicit false) and one of its groups that is an
// object holds a key.
export function deviceParamsOn(entry: Partial<OverrideEntry> | null | undefined): boolean {
  if (!isPlainObject(entry) || entry.enabled === false || !isPlainObject(entry.values)) return false;
  return Object.values(entry.values).some((group) => isPlainObject(group) && Object.keys(group).length > 0);
}

export function latestSession(sessions: readonly SessionInfo[], deviceId: string): SessionInfo | null {
  let latest: SessionInfo | null = null;
  for (const session of sessions) {
    if (session.deviceId !== deviceId) continue;
    if (!latest || session.startedAt > latest.startedAt) latest = session;
  }
  return latest;
}

export const statusWordKey: Readonly<Record<ShownStatus, TextKey>> = {
  connected: "device.status.connected",
  idle: "device.status.online",
  offline: "device.status.offline",
  unknown: "device.status.unknown",
};
