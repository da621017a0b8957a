// The devices page's state for the whole run: the page controller over the frame's stores (whose busy
// marks the launch bar shares), the page's message line, and which dialog or panel is open.
import { defineStore } from "pinia";
import { reactive, ref, shallowRef, watch } from "vue";
import type { ConnectResult, DeviceListDensity, SessionInfo, UserError } from "../core/types";
import { latestSession, statusOf, type ShownStatus } from "./deviceRules";
import { DevicesPageController } from "./devicesPage";
import type { DeviceMessage } from "./summaries";
import { useConfigStore } from "../config/configStore";
import { useDeviceCommandsStore } from "./deviceCommandsStore";
import { useDevicesStore } from "./devicesStore";
import { useSessionsPanelStore } from "../settings/sessionsPanelStore";
import { useLanguageStore } from "../texts/languageStore";
import { useSessionsStore } from "../settings/sessionsStore";
import { useNavigationStore } from "../frame/navigationStore";
import { useParamsDialogStore } from "../options/paramsDialogStore";

export const NO_CONNECTABLE_DEVICES: UserError = { code: "session.noConnectableDevices" };

function runningCount(sessions: readonly SessionInfo[]): number {
  return sessions.filter((session) => session.running).length;
}

// The controllers change their state through this proxy, so the page sees every change.
export function deepReactive<T extends object>(value: T): T {
  return reactive(value) as T;
}

export const useDevicesPageStore = defineStore("devicesPage", () => {
  const devices = useDevicesStore();
  const sessions = useSessionsStore();
  const language = useLanguageStore();
  const config = useConfigStore();
  const commands = useDeviceCommandsStore();

  // The one message line of the page.
  const message = shallowRef<DeviceMessage | null>(null);

  // Rejects with the command's error; the page shows it on the device.
  async function connect(deviceId: string): Promise<ConnectResult> {
    message.value = null;
    const result = await commands.connect(deviceId);
    message.value = result.warning ? { kind: "warning", warning: result.warning } : null;
    return result;
  }

  // The result is also the message; null when the command failed (the message then says so).
  async function connectAll(): Promise<ConnectResult | null> {
    message.value = null;
    const waiting = commands.modelReady();
    if (waiting) await waiting;
    const requests = commands.connectableRequests();
    if (requests.length === 0) {
      message.value = { kind: "warning", warning: NO_CONNECTABLE_DEVICES };
      return { outcomes: [], sessions: sessions.sessions, degraded: false, warning: NO_CONNECTABLE_DEVICES };
    }
    try {
      const result = await commands.connectAll(requests);
      message.value = { kind: "connectAllResult", result };
      return result;
    } catch (error) {
      message.value = { kind: "error", labelKey: "device.connectAllFailed", error };
      return null;
    }
  }

  // The sessions after the call, or null when it failed (the message then says so).
  async function disconnectAll(): Promise<SessionInfo[] | null> {
    message.value = null;
    const before = runningCount(sessions.sessions);
    try {
      const after = await devices.disconnectAll();
      message.value = { kind: "disconnectPair", before, after: runningCount(after) };
      return after;
    } catch (error) {
      message.value = { kind: "error", labelKey: "device.disconnectAllFailed", error };
      return null;
    }
  }

  const controller = new DevicesPageController(
    {
      devices: () => devices.devices,
      statuses: () => devices.statuses,
      sessions: () => sessions.sessions,
      deviceList: () => devices.deviceList,
      lang: () => language.lang,
      t: (key, params) => language.t(key, params),
      connect,
      disconnect: (id) => devices.disconnect(id),
      connectAll,
      disconnectAll,
      rename: (id, alias) => commands.renameDevice(id, alias),
      setWifiPort: (id, port) => commands.setWifiPort(id, port),
      deleteDevice: (id) => commands.deleteDevice(id),
      setSortMode: (mode) => devices.setSortMode(mode),
      setSortDirection: (mode, direction) => devices.setSortDirection(mode, direction),
      reorder: (ids) => devices.reorder(ids),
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
    useParamsDialogStore().open(deviceId);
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
    useNavigationStore().navigate("settings");
    useSessionsPanelStore().requestShow();
  }

  return {
    controller,
    state: controller.state,
    statusById,
    reorder: controller.reorder.state,
    message,
    addOpen,
    appsDeviceId,
    connect,
    connectAll,
    disconnectAll,
    openParams,
    setDensity,
    showLog,
  };
});
