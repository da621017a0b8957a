// The configured devices with their live statuses, the list preferences, the selection and per-device
// warnings, and the commands whose answers are a device-list snapshot or the sessions. This store is
// the one place the device list and its order are kept; the configuration reads them from here.
import { defineStore } from "pinia";
import { computed, ref, shallowRef } from "vue";
import { useApi } from "../core/useApi";
import type {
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
import { useSessionsStore } from "../settings/sessionsStore";

export type DeviceWarning = UserError | UserMessage;

function sameStatuses(held: Record<string, DeviceStatus>, next: Record<string, DeviceStatus>): boolean {
  const keys = Object.keys(next);
  return keys.length === Object.keys(held).length && keys.every((id) => Object.hasOwn(held, id) && held[id] === next[id]);
}

export const useDevicesStore = defineStore("devices", () => {
  const api = useApi();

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
    const next = isStatusMap(payload.statuses) ? payload.statuses : {};
    // The same statuses as held keep the held map, so a payload that changes none wakes nothing.
    if (!sameStatuses(statuses.value, next)) statuses.value = next;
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

  // What a delete leaves behind: the selection and the device's warning.
  function forget(id: string): void {
    if (selectedId.value === id) selectedId.value = null;
    setDeviceWarning(id, null);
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

  function applyConnectResult(result: ConnectResult): void {
    useSessionsStore().replace(result.sessions);
    for (const outcome of result.outcomes ?? []) setDeviceWarning(outcome.deviceId, outcome.warning ?? null);
  }

  async function disconnect(deviceId: string): Promise<SessionInfo[]> {
    const sessions = await api.disconnectDevice(deviceId);
    useSessionsStore().replace(sessions);
    return sessions;
  }

  // Rejects with the command's error; the sessions stay as they were then.
  async function disconnectAll(): Promise<SessionInfo[]> {
    const sessions = await api.disconnectAll();
    useSessionsStore().replace(sessions);
    return sessions;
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
    deviceWarnings,
    total,
    online,
    connected,
    acceptSnapshot,
    applyStatusPayload,
    loadStatus,
    select,
    setDeviceWarning,
    forget,
    applyConnectResult,
    setSortMode,
    setSortDirection,
    reorder,
    disconnect,
    disconnectAll,
  };
});
