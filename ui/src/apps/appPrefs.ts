// The apps panel's stored preferences: pinned packages and usage per device, and the chosen sort.
import { readJson, removeStorage, writeJson, type KeyValueStore } from "../browser/storage";
import { isNonEmptyText, isRecord } from "../core/guards";

export const APP_PINS_KEY = "vantrel-app-pins";
export const APP_USAGE_KEY = "vantrel-app-usage";
export const APP_SORT_KEY = "vantrel-ui-app-sort";

export type Pins = Record<string, string[]>;

export interface AppUsage {
  lastOpenedAt: number;
  launchCount: number;
}
export type UsageByPackage = Record<string, AppUsage>;
export type Usage = Record<string, UsageByPackage>;

export type AppSortMode = "default" | "name" | "package" | "recent";
export type AppSortColumn = "name" | "package";
export interface AppSort {
  mode: AppSortMode;
  directions: Record<AppSortColumn, "asc" | "desc">;
}

export function defaultAppSort(): AppSort {
  return { mode: "default", directions: { name: "asc", package: "asc" } };
}

// Records keyed by outside ids: no prototype, so an id such as "__proto__" is an ordinary key.
function bareRecord<T>(): Record<string, T> {
  return Object.create(null) as Record<string, T>;
}

// `devices` of a stored record, or null when the record is not one.
function storedDevices(storage: KeyValueStore, key: string): Record<string, unknown> | null {
  const { found, value } = readJson(storage, key);
  if (!found) return null;
  if (isRecord(value) && value.v === 1 && isRecord(value.devices)) return value.devices;
  removeStorage(storage, key);
  return null;
}

export function readPins(storage: KeyValueStore): Pins {
  const pins = bareRecord<string[]>();
  const devices = storedDevices(storage, APP_PINS_KEY);
  if (!devices) return pins;
  for (const [deviceId, packages] of Object.entries(devices)) {
    if (!Array.isArray(packages)) continue;
    const kept = [...new Set(packages.filter(isNonEmptyText))];
    if (kept.length > 0) pins[deviceId] = kept;
  }
  if (Object.keys(pins).length === 0) removeStorage(storage, APP_PINS_KEY);
  return pins;
}

export function writePins(storage: KeyValueStore, pins: Pins): void {
  const devices = bareRecord<string[]>();
  for (const [deviceId, packages] of Object.entries(pins)) if (packages.length > 0) devices[deviceId] = packages;
  if (Object.keys(devices).length === 0) removeStorage(storage, APP_PINS_KEY);
  else writeJson(storage, APP_PINS_KEY, { v: 1, devices });
}

// Pins or unpins a package; a device whose list becomes empty leaves the record.
export function togglePin(pins: Pins, deviceId: string, packageName: string): Pins {
  const next = bareRecord<string[]>();
  Object.assign(next, pins);
  const current = Object.hasOwn(pins, deviceId) ? pins[deviceId] : [];
  const list = current.includes(packageName) ? current.filter((name) => name !== packageName) : [...current, packageName];
  if (list.length > 0) next[deviceId] = list;
  else delete next[deviceId];
  return next;
}

function isUsage(value: unknown): value is AppUsage {
  if (!isRecord(value)) return false;
  const { lastOpenedAt, launchCount } = value;
  return (
    typeof lastOpenedAt === "number" &&
    Number.isFinite(lastOpenedAt) &&
    lastOpenedAt >= 0 &&
    typeof launchCount === "number" &&
    Number.isSafeInteger(launchCount) &&
    launchCount >= 0
  );
}

export function readUsage(storage: KeyValueStore): Usage {
  const usage = bareRecord<UsageByPackage>();
  const devices = storedDevices(storage, APP_USAGE_KEY);
  if (!devices) return usage;
  for (const [deviceId, packages] of Object.entries(devices)) {
    if (!isRecord(packages)) continue;
    const kept = bareRecord<AppUsage>();
    for (const [packageName, entry] of Object.entries(packages)) {
      if (packageName !== "" && isUsage(entry)) kept[packageName] = { lastOpenedAt: entry.lastOpenedAt, launchCount: entry.launchCount };
    }
    if (Object.keys(kept).length > 0) usage[deviceId] = kept;
  }
  if (Object.keys(usage).length === 0) removeStorage(storage, APP_USAGE_KEY);
  return usage;
}

export function writeUsage(storage: KeyValueStore, usage: Usage): void {
  if (Object.keys(usage).length === 0) removeStorage(storage, APP_USAGE_KEY);
  else writeJson(storage, APP_USAGE_KEY, { v: 1, devices: usage });
}

export function recordOpen(usage: Usage, deviceId: string, packageName: string, now: number): Usage {
  const next = bareRecord<UsageByPackage>();
  Object.assign(next, usage);
  const packages = bareRecord<AppUsage>();
  if (Object.hasOwn(usage, deviceId)) Object.assign(packages, usage[deviceId]);
  const before = Object.hasOwn(packages, packageName) ? packages[packageName].launchCount : 0;
  packages[packageName] = { lastOpenedAt: now, launchCount: before + 1 };
  next[deviceId] = packages;
  return next;
}

const sortModes: readonly AppSortMode[] = ["default", "name", "package", "recent"];
const isSortMode = (value: unknown): value is AppSortMode => sortModes.includes(value as AppSortMode);
const direction = (value: unknown) => (value === "desc" ? "desc" : "asc");

// The stored sort: a version 2 record as written, a version 1 record (`mode` and a boolean `desc`) with
// its direction on the mode's own column; anything else is removed and the default used.
export function readAppSort(storage: KeyValueStore): AppSort {
  const { found, value } = readJson(storage, APP_SORT_KEY);
  if (!found) return defaultAppSort();
  if (isRecord(value) && isSortMode(value.mode)) {
    if (value.v === 2 && isRecord(value.directions)) {
      return { mode: value.mode, directions: { name: direction(value.directions.name), package: direction(value.directions.package) } };
    }
    if (value.v === 1 && typeof value.desc === "boolean") {
      const sort = defaultAppSort();
      sort.mode = value.mode;
      if (value.mode === "name" || value.mode === "package") sort.directions[value.mode] = value.desc ? "desc" : "asc";
      return sort;
    }
  }
  removeStorage(storage, APP_SORT_KEY);
  return defaultAppSort();
}

export function writeAppSort(storage: KeyValueStore, sort: AppSort): void {
  writeJson(storage, APP_SORT_KEY, { v: 2, mode: sort.mode, directions: { ...sort.directions } });
}

// Choosing an option of the sort list: the current name or package column again flips its direction.
export function chooseAppSort(sort: AppSort, mode: AppSortMode): AppSort {
  const directions = { ...sort.directions };
  if (mode === sort.mode && (mode === "name" || mode === "package")) {
    directions[mode] = directions[mode] === "desc" ? "asc" : "desc";
  }
  return { mode, directions };
}
