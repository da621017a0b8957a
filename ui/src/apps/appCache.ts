// A device's app list cached in local storage for 7 days, so reopening the panel after a restart needs
// no scrcpy run.
import type { AppEntry } from "../core/types";
import { readJson, removeStorage, writeJson, type KeyValueStore } from "../browser/storage";
import { isNonEmptyText, isRecord } from "../core/guards";

export const APP_LIST_KEY_PREFIX = "vantrel-app-list:";
export const APP_LIST_MAX_AGE_MS = 604_800_000;

export function appListKey(deviceId: string): string {
  return APP_LIST_KEY_PREFIX + deviceId;
}

export function isAppEntry(value: unknown): value is AppEntry {
  return isRecord(value) && isNonEmptyText(value.name) && isNonEmptyText(value.package) && typeof value.system === "boolean";
}

// The cached entries, or null when there is no usable record; a stale or malformed record is removed.
export function readCachedApps(storage: KeyValueStore, deviceId: string, now: number): AppEntry[] | null {
  const key = appListKey(deviceId);
  const { found, value } = readJson(storage, key);
  if (!found) return null;
  const apps = validRecordApps(value, now);
  if (apps === null) removeStorage(storage, key);
  return apps;
}

function validRecordApps(record: unknown, now: number): AppEntry[] | null {
  if (!isRecord(record) || record.v !== 1) return null;
  const savedAt = record.savedAt;
  if (typeof savedAt !== "number" || !Number.isFinite(savedAt) || !Array.isArray(record.apps)) return null;
  if (now - savedAt > APP_LIST_MAX_AGE_MS) return null;
  const apps = record.apps.filter(isAppEntry).map(({ name, package: pkg, system }) => ({ name, package: pkg, system }));
  if (apps.length === 0 && record.apps.length > 0) return null;
  return apps;
}

export function writeCachedApps(storage: KeyValueStore, deviceId: string, apps: readonly AppEntry[], now: number): void {
  writeJson(storage, appListKey(deviceId), { v: 1, savedAt: now, apps });
}
