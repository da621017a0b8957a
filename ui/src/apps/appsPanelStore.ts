// The apps panel's logic over the frame's apps store: loading with the in-flight join and the cache,
// pins, usage and the chosen sort in local storage, and opening an app.
import { defineStore } from "pinia";
import { reactive, ref, shallowRef } from "vue";
import { useApi } from "../core/useApi";
import type { AppEntry, OpenAppMode } from "../core/types";
import { pageStorage } from "../browser/storage";
import { useAppsStore } from "./appsStore";
import { useDeviceCommandsStore } from "../devices/deviceCommandsStore";
import { useDevicesStore } from "../devices/devicesStore";
import { useSessionsStore } from "../settings/sessionsStore";
import { AppListLoader } from "./appLoader";
import { emptyOpenState, openApp } from "./appOpener";
import {
  chooseAppSort,
  readAppSort,
  readPins,
  readUsage,
  recordOpen,
  togglePin,
  writeAppSort,
  writePins,
  writeUsage,
  type AppSort,
  type AppSortMode,
  type Pins,
  type Usage,
} from "./appPrefs";
import type { KeyValueStore } from "../browser/storage";

const noStorage: KeyValueStore = { getItem: () => null, setItem: () => undefined, removeItem: () => undefined };

export const useAppsPanelStore = defineStore("appsPanel", () => {
  const api = useApi();
  const apps = useAppsStore();
  const devices = useDevicesStore();
  const storage = (): KeyValueStore => pageStorage() ?? noStorage;

  const loader = new AppListLoader(apps, {
    listDeviceApps: (deviceId) => api.listDeviceApps(deviceId),
    storage: storage(),
    now: () => Date.now(),
    isKnownDevice: (deviceId) => devices.devices.some((device) => device.id === deviceId),
  });

  const sort = shallowRef<AppSort>(readAppSort(storage()));
  // Read anew from storage whenever the panel opens: a device deleted meanwhile has been dropped there.
  const pins = shallowRef<Pins>({});
  const usage = shallowRef<Usage>({});
  const open = reactive(emptyOpenState());

  function refreshPrefs(): void {
    pins.value = readPins(storage());
    usage.value = readUsage(storage());
  }

  function load(deviceId: string, refresh = false): Promise<void> {
    return loader.load(deviceId, refresh);
  }

  function chooseSort(mode: AppSortMode): void {
    sort.value = chooseAppSort(sort.value, mode);
    writeAppSort(storage(), sort.value);
  }

  function togglePinned(deviceId: string, packageName: string): void {
    pins.value = togglePin(readPins(storage()), deviceId, packageName);
    writePins(storage(), pins.value);
  }

  function resetOpen(): void {
    Object.assign(open, emptyOpenState());
  }

  async function openOne(deviceId: string, app: AppEntry, mode: OpenAppMode): Promise<void> {
    // The same arguments as a connect's, once the option model is there.
    const commands = useDeviceCommandsStore();
    const waiting = commands.modelReady();
    if (waiting) await waiting;
    return openApp(open, {
      openApp: (request) => api.openApp(request),
      launchArgs: (id) => commands.launchArgs(id),
      recordOpen: (id, packageName) => {
        usage.value = recordOpen(readUsage(storage()), id, packageName, Date.now());
        writeUsage(storage(), usage.value);
      },
      replaceSessions: (sessions) => useSessionsStore().replace(sessions),
      setDeviceWarning: (id, warning) => devices.setDeviceWarning(id, warning),
    }, deviceId, app, mode);
  }

  return { sort, pins, usage, open, refreshPrefs, load, chooseSort, togglePinned, resetOpen, openOne };
});
