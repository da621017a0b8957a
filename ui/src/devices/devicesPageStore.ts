// The devices page's state for the whole run: the page controller over the frame's stores, which dialog
// or panel is open, and the launch bar's own action.
import { defineStore } from "pinia";
import { reactive, ref, watch } from "vue";
import type { DeviceListDensity } from "../core/types";
import { latestSession, statusOf, type ShownStatus } from "./deviceRules";
import { DevicesPageController } from "./devicesPage";
import { useConfigStore } from "../config/configStore";
import { useDevicesStore } from "./devicesStore";
import { useLanguageStore } from "../texts/languageStore";
import { useSessionsStore } from "../settings/sessionsStore";
import { useShellStore } from "../frame/shellStore";
import { useParamsDialog } from "../options/paramsDialog";

// The controllers change their state through this proxy, so the page sees every change.
export function deepReactive<T extends object>(value: T): T {
  return reactive(value) as T;
}

export const useDevicesPageStore = defineStore("devicesPage", () => {
  const devices = useDevicesStore();
  const sessions = useSessionsStore();
  const language = useLanguageStore();
  const config = useConfigStore();
  const focusHandle = ref<((deviceId: string) => void) | null>(null);

  const controller = new DevicesPageController(
    {
      devices: () => devices.devices,
      statuses: () => devices.statuses,
      sessions: () => sessions.sessions,
      deviceList: () => devices.deviceList,
      lang: () => language.lang,
      t: (key, params) => language.t(key, params),
      connect: (id) => devices.connect(id),
      disconnect: (id) => devices.disconnect(id),
      connectAll: () => devices.connectAll(),
      disconnectAll: () => devices.disconnectAll(),
      rename: (id, alias) => devices.renameDevice(id, alias),
      setWifiPort: (id, port) => devices.setWifiPort(id, port),
      deleteDevice: (id) => devices.deleteDevice(id),
      setSortMode: (mode) => devices.setSortMode(mode),
      setSortDirection: (mode, direction) => devices.setSortDirection(mode, direction),
      reorder: (ids) => devices.reorder(ids),
      focusHandle: (id) => focusHandle.value?.(id),
    },
    deepReactive,
  );

  // Each device's status on its own key: a status event wakes only what shows a status that changed,
  // rather than everything that reads the whole map.
  const statusById = reactive(new Map<string, ShownStatus>());
  watch(
    [() => devices.statuses, () => devices.devices],
    ([statuses, list]) => {
      const listed = new Set<string>();
      for (const device of list) {
        listed.add(device.id);
        const status = statusOf(statuses, device.id);
        if (statusById.get(device.id) !== status) statusById.set(device.id, status);
      }
      for (const id of [...statusById.keys()]) if (!listed.has(id)) statusById.delete(id);
    },
    { immediate: true, flush: "sync" },
  );

  const addOpen = ref(false);
  const appsDeviceId = ref<string | null>(null);

  // The device parameters dialog is the option pages' own.
  function openParams(deviceId: string): void {
    useParamsDialog().open(deviceId);
  }

  function setDensity(density: DeviceListDensity): void {
    if (controller.densityDisabled) return;
    config.edit((draft) => {
      draft.ui.deviceListDensity = density;
    });
  }

  // The log button: the device's latest session in the sessions panel on the settings page.
  function showLog(deviceId: string): void {
    const session = latestSession(sessions.sessions, deviceId);
    if (!session) return;
    sessions.selectSession(session.id);
    useShellStore().navigate("settings");
    sessions.panelOpen = true;
  }

  return { controller, state: controller.state, statusById, reorder: controller.reorder.state, focusHandle, addOpen, appsDeviceId, openParams, setDensity, showLog };
});
