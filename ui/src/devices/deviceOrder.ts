// The order of the device list: the sorted order from the preferences, and the order shown while a drag,
// a keyboard grab or a rename holds it still.
import type { Device, DeviceList } from "../core/types";
import { nameCollator } from "../texts/language";
import { statusOf, type ShownStatus, type StatusMap } from "./deviceRules";

export type SortPrefs = Pick<DeviceList, "sortMode" | "directions" | "manualOrder">;

const statusRank: Readonly<Record<ShownStatus, number>> = { connected: 0, idle: 1, unknown: 2, offline: 3 };

// Digit runs compare as numbers ("Phone 2" before "Phone 10"); accents count, letter case does not.
export function deviceNameCollator(lang: string): Intl.Collator {
  return nameCollator(lang, "accent");
}

// Each id's place in `manualOrder`; ids it does not name follow in store order.
export function manualPositions(devices: readonly Device[], manualOrder: readonly string[]): Map<string, number> {
  const listed = new Map<string, number>();
  manualOrder.forEach((id, index) => {
    if (!listed.has(id)) listed.set(id, index);
  });
  const positions = new Map<string, number>();
  let next = manualOrder.length;
  for (const device of devices) {
    const position = listed.get(device.id);
    positions.set(device.id, position ?? next++);
  }
  return positions;
}

function startedAt(device: Device): number | null {
  const value = device.lastSessionStartedAt;
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

export function sortDevices(
  devices: readonly Device[],
  statuses: StatusMap,
  prefs: SortPrefs,
  lang: string,
): Device[] {
  const positions = manualPositions(devices, prefs.manualOrder);
  const position = (device: Device) => positions.get(device.id) ?? 0;
  const byPosition = (a: Device, b: Device) => position(a) - position(b);
  const directions = prefs.directions;
  let compare: (a: Device, b: Device) => number;
  switch (prefs.sortMode) {
    case "status": {
      const sign = directions.status === "desc" ? -1 : 1;
      compare = (a, b) => sign * (statusRank[statusOf(statuses, a.id)] - statusRank[statusOf(statuses, b.id)]);
      break;
    }
    case "name": {
      const sign = directions.name === "desc" ? -1 : 1;
      const collator = deviceNameCollator(lang);
      compare = (a, b) => sign * collator.compare(a.alias.trim(), b.alias.trim());
      break;
    }
    case "lastConnected": {
      const sign = directions.lastConnected === "asc" ? 1 : -1;
      compare = (a, b) => {
        const left = startedAt(a);
        const right = startedAt(b);
        if (left === null || right === null) return (left === null ? 1 : 0) - (right === null ? 1 : 0);
        return sign * (left - right);
      };
      break;
    }
    default:
      compare = () => 0;
  }
  return [...devices].sort((a, b) => compare(a, b) || byPosition(a, b));
}

// The ids of the devices store in store order: when it changes under a drag, the drag is cancelled.
export function listSignature(devices: readonly Pick<Device, "id">[]): string {
  return devices.map((device) => device.id).join("|");
}

export interface HeldOrders {
  drag?: readonly string[] | null;
  grab?: readonly string[] | null;
  frozen?: readonly string[] | null;
}

// The drag's order, else the grab's, else the order frozen for a rename (devices that appeared since
// follow in sorted order, devices that left are gone), else the sorted order.
export function shownOrder(sortedIds: readonly string[], held: HeldOrders): string[] {
  if (held.drag) return [...held.drag];
  if (held.grab) return [...held.grab];
  if (held.frozen) {
    const present = new Set(sortedIds);
    const kept = held.frozen.filter((id) => present.has(id));
    const known = new Set(kept);
    return [...kept, ...sortedIds.filter((id) => !known.has(id))];
  }
  return [...sortedIds];
}

// The device whose card stands in the place of one the list no longer shows: the first after it in the
// order it was shown in that is still shown, else the nearest before it; null when none is left (or its
// place is unknown). While the device is still shown, its own card keeps the place.
export function standingInPlace(before: readonly string[], goneId: string, shown: readonly string[]): string | null {
  const now = new Set(shown);
  if (now.has(goneId)) return goneId;
  const at = before.indexOf(goneId);
  if (at < 0) return null;
  const after = before.slice(at + 1).find((id) => now.has(id));
  return after ?? before.slice(0, at).reverse().find((id) => now.has(id)) ?? null;
}
