// The configured devices with their live statuses, the list preferences, the selection, the devices
// page's message line and per-device warnings, and the device-list and session commands whose answers
// feed these stores.
import { defineStore } from "pinia";
import { computed, ref, shallowRef } from "vue";
import { useApi } from "../core/useApi";
import type {
  ConnectRequest,
  ConnectResult,
  Device,
  DeviceList,
  DeviceStatus,
  DeviceStatusPayload,
  DirectedSortMode,
  SessionInfo,
  SortDirection,
  SortMode,
  UserError,
  UserMessage,
} from "../core/types";
import { initialDeviceList } from "../config/configMerge";
import { acceptsSnapshot, acceptsStatusSequence, isStatusMap } from "./snapshot";
import type { TextKey } from "../texts/translate";
import { useAppsStore } from "../apps/appsStore";
import { useConfigStore } from "../config/configStore";
import { useOptionModel } from "../options/useOptionModel";
import { useSessionsStore } from "../settings/sessionsStore";

export type DeviceWarning = UserError | UserMessage;

// The one message line of the devices page.
export type DeviceMessage =
  | { kind: "warning"; warning: DeviceWarning }
  | { kind: "connectAllResult"; result: ConnectResult }
  | { kind: "disconnectPair"; before: number; after: number }
  | { kind: "error"; labelKey: TextKey; error: unknown };

export const NO_CONNECTABLE_DEVICES: UserError = { code: "session.noConnectableDevices" };

function runningCount(sessions: readonly SessionInfo[]): number {
  return sessions.filter((session) => session.running).length;
}

export const useDevicesStore = defineStore("devices", () => {
  const api = useApi();
  const options = useOptionModel();

  const devices = shallowRef<Device[]>([]);
  const deviceList = shallowRef<DeviceList>(initialDeviceList());
  // The revision of the snapshot held, null before the first.
  const heldRevision = ref<number | null>(null);

  const statuses = shallowRef<Record<string, DeviceStatus>>({});
  const probed = ref(false);
  const stale = ref(false);
  const statusError = shallowRef<UserError | null>(null);
  const statusSequence = ref(-1);

  const selectedId = ref<string | null>(null);
  const deviceMessage = shallowRef<DeviceMessage | null>(null);
  const deviceWarnings = shallowRef<Record<string, DeviceWarning>>({});

  const total = computed(() => devices.value.length);
  const online = computed(
    () => devices.value.filter((device) => ["idle", "connected"].includes(statuses.value[device.id])).length,
  );
  const connected = computed(() => devices.value.filter((device) => statuses.value[device.id] === "connected").length);

  function isListed(id: string | null): boolean {
    return id !== null && devices.value.some((device) => device.id === id);
  }

  // Takes the pair when it is newer than the one held; returns whether it did.
  function acceptSnapshot(nextDevices: unknown, nextList: unknown): boolean {
    if (!acceptsSnapshot(heldRevision.value, nextDevices, nextList)) return false;
    const list = nextList as DeviceList;
    heldRevision.value = list.revision;
    devices.value = nextDevices as Device[];
    deviceList.value = list;
    useConfigStore().adoptSnapshot({ devices: devices.value, deviceList: list });
    if (!isListed(selectedId.value)) selectedId.value = null;
    return true;
  }

  // A "device-status" event or a `get_device_status` answer: the list and the statuses are taken or
  // left independently, each by its own rule.
  function applyStatusPayload(payload: DeviceStatusPayload): void {
    if (typeof payload !== "object" || payload === null) return;
    acceptSnapshot(payload.devices, payload.deviceList);
    if (!acceptsStatusSequence(statusSequence.value, payload.statusSequence)) return;
    statusSequence.value = payload.statusSequence;
    statuses.value = isStatusMap(payload.statuses) ? payload.statuses : {};
    probed.value = payload.probed === true;
    stale.value = payload.stale === true;
    statusError.value = payload.error ?? null;
  }

  async function loadStatus(): Promise<void> {
    applyStatusPayload(await api.getDeviceStatus());
  }

  function select(id: string | null): void {
    selectedId.value = isListed(id) ? id : null;
  }

  function setDeviceWarning(deviceId: string, warning: DeviceWarning | null): void {
    const next = { ...deviceWarnings.value };
    if (warning) next[deviceId] = warning;
    else delete next[deviceId];
    deviceWarnings.value = next;
  }

  function clearDeviceMessage(): void {
    deviceMessage.value = null;
  }

  // The first device of the answer that was not listed when the add was sent becomes the selection and
  // is handed back; null when the answer holds none.
  async function addDevice(device: Device): Promise<string | null> {
    const before = new Set(devices.value.map((listed) => listed.id));
    const answer = await api.addDevice(device);
    useConfigStore().merge(answer);
    const added = Array.isArray(answer?.devices) ? answer.devices.find((listed) => !before.has(listed.id)) : undefined;
    if (!added) return null;
    select(added.id);
    return added.id;
  }

  async function renameDevice(id: string, alias: string): Promise<void> {
    useConfigStore().merge(await api.renameDevice(id, alias));
  }

  async function setWifiPort(id: string, port: number): Promise<void> {
    useConfigStore().merge(await api.setWifiPort(id, port));
  }

  async function deleteDevice(id: string): Promise<void> {
    const answer = await api.deleteDevice(id);
    useConfigStore().merge(answer);
    if (selectedId.value === id) selectedId.value = null;
    setDeviceWarning(id, null);
    useAppsStore().dropDevice(id);
  }

  async function setSortMode(mode: SortMode): Promise<void> {
    const answer = await api.setDeviceSortMode(mode);
    acceptSnapshot(answer?.devices, answer?.deviceList);
  }

  async function setSortDirection(mode: DirectedSortMode, direction: SortDirection): Promise<void> {
    const answer = await api.setDeviceSortDirection(mode, direction);
    acceptSnapshot(answer?.devices, answer?.deviceList);
  }

  async function reorder(orderedIds: string[]): Promise<void> {
    const answer = await api.reorderDevices(orderedIds);
    acceptSnapshot(answer?.devices, answer?.deviceList);
  }

  // The request for one device, with the arguments of its options as the page holds them (unsaved
  // edits included).
  function connectRequest(deviceId: string): ConnectRequest {
    const config = useConfigStore().config;
    return { deviceId, args: config ? options.deviceLaunchArgs(config, deviceId) : [] };
  }

  function applyConnectResult(result: ConnectResult): void {
    useSessionsStore().replace(result.sessions);
    for (const outcome of result.outcomes ?? []) setDeviceWarning(outcome.deviceId, outcome.warning ?? null);
  }

  // Rejects with the command's error; the page shows it on the device.
  async function connect(deviceId: string): Promise<ConnectResult> {
    deviceMessage.value = null;
    const result = await api.connectDevice(connectRequest(deviceId));
    applyConnectResult(result);
    deviceMessage.value = result.warning ? { kind: "warning", warning: result.warning } : null;
    return result;
  }

  // Every idle device with a connection id; offline Wi-Fi devices are left to a connect of their own.
  // The result is also the device message; null when the command failed (the message then says so).
  async function connectAll(): Promise<ConnectResult | null> {
    deviceMessage.value = null;
    const requests = devices.value
      .filter((device) => statuses.value[device.id] === "idle" && Boolean(device.connectionId))
      .map((device) => connectRequest(device.id));
    if (requests.length === 0) {
      deviceMessage.value = { kind: "warning", warning: NO_CONNECTABLE_DEVICES };
      return { outcomes: [], sessions: useSessionsStore().sessions, degraded: false, warning: NO_CONNECTABLE_DEVICES };
    }
    try {
      const result = await api.connectAll(requests);
      applyConnectResult(result);
      deviceMessage.value = { kind: "connectAllResult", result };
      return result;
    } catch (error) {
      deviceMessage.value = { kind: "error", labelKey: "device.connectAllFailed", error };
      return null;
    }
  }

  async function disconnect(deviceId: string): Promise<SessionInfo[]> {
    const sessions = await api.disconnectDevice(deviceId);
    useSessionsStore().replace(sessions);
    return sessions;
  }

  // The sessions after the call, or null when it failed (the message then says so).
  async function disconnectAll(): Promise<SessionInfo[] | null> {
    deviceMessage.value = null;
    const sessionsStore = useSessionsStore();
    const before = runningCount(sessionsStore.sessions);
    try {
      const sessions = await api.disconnectAll();
      sessionsStore.replace(sessions);
      deviceMessage.value = { kind: "disconnectPair", before, after: runningCount(sessions) };
      return sessions;
    } catch (error) {
      deviceMessage.value = { kind: "error", labelKey: "device.disconnectAllFailed", error };
      return null;
    }
  }

  return {
    devices,
    deviceList,
    heldRevision,
    statuses,
    probed,
    stale,
    statusError,
    statusSequence,
    selectedId,
    deviceMessage,
    deviceWarnings,
    total,
    online,
    connected,
    acceptSnapshot,
    applyStatusPayload,
    loadStatus,
    select,
    setDeviceWarning,
    clearDeviceMessage,
    addDevice,
    renameDevice,
    setWifiPort,
    deleteDevice,
    setSortMode,
    setSortDirection,
    reorder,
    connectRequest,
    connect,
    connectAll,
    disconnect,
    disconnectAll,
  };
});
