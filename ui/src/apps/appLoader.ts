// Loading a device's app list: the in-memory list first, a load already in flight joined, then the
// 7-day cache, else `list_device_apps`.
import type { AppEntry } from "../core/types";
import { readCachedApps, writeCachedApps } from "./appCache";
import type { KeyValueStore } from "../browser/storage";

// The frame's apps store: lists, loading marks and errors per device. Each record is replaced, never
// changed in place, so a store that holds them in shallow refs sees every change.
export interface AppListState {
  lists: Record<string, AppEntry[]>;
  loading: Record<string, boolean>;
  errors: Record<string, unknown>;
}

export interface AppLoaderDeps {
  listDeviceApps(deviceId: string): Promise<AppEntry[]>;
  storage: KeyValueStore;
  now(): number;
  // A device deleted while its list was loading must not come back through the late answer.
  isKnownDevice(deviceId: string): boolean;
}

function without<T>(record: Record<string, T>, key: string): Record<string, T> {
  if (!Object.hasOwn(record, key)) return record;
  const next = { ...record };
  delete next[key];
  return next;
}

export class AppListLoader {
  private readonly inFlight = new Map<string, Promise<void>>();

  constructor(
    private readonly state: AppListState,
    private readonly deps: AppLoaderDeps,
  ) {}

  // refresh = false when the panel opens, true for the refresh and retry buttons. A failure is kept as
  // the device's error for the panel to show; the promise never rejects.
  load(deviceId: string, refresh = false): Promise<void> {
    const { state } = this;
    if (!refresh && Object.hasOwn(state.lists, deviceId)) return Promise.resolve();
    const running = this.inFlight.get(deviceId);
    if (running) return running;
    if (!refresh) {
      const cached = readCachedApps(this.deps.storage, deviceId, this.deps.now());
      if (cached) {
        state.lists = { ...state.lists, [deviceId]: cached };
        return Promise.resolve();
      }
    }
    const loading = this.fetch(deviceId);
    this.inFlight.set(deviceId, loading);
    return loading;
  }

  private async fetch(deviceId: string): Promise<void> {
    const { state, deps } = this;
    state.loading = { ...state.loading, [deviceId]: true };
    state.errors = without(state.errors, deviceId);
    try {
      const answer = await deps.listDeviceApps(deviceId);
      if (!deps.isKnownDevice(deviceId)) return;
      const apps = Array.isArray(answer) ? answer : [];
      state.lists = { ...state.lists, [deviceId]: apps };
      writeCachedApps(deps.storage, deviceId, apps, deps.now());
    } catch (error) {
      if (deps.isKnownDevice(deviceId)) state.errors = { ...state.errors, [deviceId]: error };
    } finally {
      state.loading = without(state.loading, deviceId);
      this.inFlight.delete(deviceId);
    }
  }
}
