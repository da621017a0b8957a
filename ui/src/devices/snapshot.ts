// The two rules that let older device data lose to newer: device-list snapshots by their revision and
// statuses by their sequence. Events may overtake command answers and the reverse; either way the newer
// data stays.
import type { Device, DeviceList, DeviceStatus } from "../core/types";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isRevision(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

export function isSnapshotShaped(devices: unknown, deviceList: unknown): devices is Device[] {
  return Array.isArray(devices) && isObject(deviceList) && isRevision(deviceList.revision);
}

// `held` is the revision of the snapshot already held, or null before the first one; the first is
// always taken, even at revision 0. A malformed pair is never taken.
export function acceptsSnapshot(held: number | null, devices: unknown, deviceList: unknown): boolean {
  if (!isSnapshotShaped(devices, deviceList)) return false;
  return held === null || (deviceList as DeviceList).revision > held;
}

// `last` starts at -1, so the first payload's sequence (0 or more) is taken.
export function acceptsStatusSequence(last: number, sequence: unknown): sequence is number {
  return typeof sequence === "number" && Number.isFinite(sequence) && sequence > last;
}

export function isStatusMap(value: unknown): value is Record<string, DeviceStatus> {
  return isObject(value);
}
