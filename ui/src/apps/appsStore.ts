// The app lists of the devices as far as they were loaded in this run, with their loading marks and
// errors. Loading, the cache, pins, usage and sorting are the apps panel's; deleting a device drops
// everything the page keeps about it here and in local storage.
import { defineStore } from "pinia";
import { shallowRef } from "vue";
import type { AppEntry } from "../core/types";
import {
  APP_PINS_KEY,
  APP_USAGE_KEY,
  appListKey,
  pageStorage,
  readStorage,
  removeStorage,
  writeStorage,
} from "../browser/storage";

function without<T>(map: Record<string, T>, key: string): Record<string, T> {
  if (!Object.hasOwn(map, key)) return map;
  const next = { ...map };
  delete next[key];
  return next;
}

// Removes one device from a per-device record (`v` 1 with `devices`); a record of another shape, or
// one that is not JSON, is removed as every reader of these keys would.
export function dropDeviceFromRecord(storage: Storage | undefined, key: string, deviceId: string): void {
  const text = readStorage(storage, key);
  if (text === null) return;
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    removeStorage(storage, key);
    return;
  }
  const devices = (record as { devices?: unknown } | null)?.devices;
  const shaped =
    typeof record === "object" &&
    record !== null &&
    (record as { v?: unknown }).v === 1 &&
    typeof devices === "object" &&
    devices !== null &&
    !Array.isArray(devices);
  if (!shaped) {
    removeStorage(storage, key);
    return;
  }
  if (!Object.hasOwn(devices, deviceId)) return;
  const kept = { ...(devices as Record<string, unknown>) };
  delete kept[deviceId];
  writeStorage(storage, key, JSON.stringify({ ...(record as object), devices: kept }));
}

export const useAppsStore = defineStore("apps", () => {
  const lists = shallowRef<Record<string, AppEntry[]>>({});
  const loading = shallowRef<Record<string, boolean>>({});
  const errors = shallowRef<Record<string, unknown>>({});

  function dropDevice(deviceId: string, storage: Storage | undefined = pageStorage()): void {
    lists.value = without(lists.value, deviceId);
    loading.value = without(loading.value, deviceId);
    errors.value = without(errors.value, deviceId);
    removeStorage(storage, appListKey(deviceId));
    dropDeviceFromRecord(storage, APP_PINS_KEY, deviceId);
    dropDeviceFromRecord(storage, APP_USAGE_KEY, deviceId);
  }

  return { lists, loading, errors, dropDevice };
});
