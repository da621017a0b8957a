// The device commands that reach past the device list: adding, renaming, a Wi-Fi port and deleting
// answer with a whole configuration, which goes through the configuration's merge; connecting sends the
// launch arguments of the configuration as the page holds it (unsaved edits included).
import { defineStore } from "pinia";
import { useApi } from "../core/useApi";
import type { ConnectRequest, ConnectResult, Device } from "../core/types";
import { useAppsStore } from "../apps/appsStore";
import { useConfigStore } from "../config/configStore";
import { useOptionModel } from "../options/useOptionModel";
import { useDevicesStore } from "./devicesStore";

export const useDeviceCommandsStore = defineStore("deviceCommands", () => {
  const api = useApi();
  const options = useOptionModel();
  const devices = useDevicesStore();
  const config = useConfigStore();

  // The first device of the answer that was not listed when the add was sent becomes the selection and
  // is handed back; null when the answer holds none.
  async function addDevice(device: Device): Promise<string | null> {
    const before = new Set(devices.devices.map((listed) => listed.id));
    const answer = await api.addDevice(device);
    config.merge(answer);
    const added = Array.isArray(answer?.devices) ? answer.devices.find((listed) => !before.has(listed.id)) : undefined;
    if (!added) return null;
    devices.select(added.id);
    return added.id;
  }

  async function renameDevice(id: string, alias: string): Promise<void> {
    config.merge(await api.renameDevice(id, alias));
  }

  async function setWifiPort(id: string, port: number): Promise<void> {
    config.merge(await api.setWifiPort(id, port));
  }

  async function deleteDevice(id: string): Promise<void> {
    config.merge(await api.deleteDevice(id));
    devices.forget(id);
    useAppsStore().dropDevice(id);
  }

  // The option model has loaded once the configuration has; a configuration taken from a command's
  // answer before that waits for it (`modelReady`).
  function launchArgs(deviceId: string): string[] {
    const current = config.config;
    const model = options.current();
    return current && model ? model.deviceLaunchArgs(current, deviceId) : [];
  }

  function connectRequest(deviceId: string): ConnectRequest {
    return { deviceId, args: launchArgs(deviceId) };
  }

  // Null when the launch arguments can be built at once.
  function modelReady(): Promise<unknown> | null {
    return config.config !== null && options.current() === null ? options.load() : null;
  }

  // Every idle device with a connection id; offline Wi-Fi devices are left to a connect of their own.
  function connectableRequests(): ConnectRequest[] {
    return devices.devices
      .filter((device) => devices.statuses[device.id] === "idle" && Boolean(device.connectionId))
      .map((device) => connectRequest(device.id));
  }

  // Both reject with the command's error.
  async function connect(deviceId: string): Promise<ConnectResult> {
    const waiting = modelReady();
    if (waiting) await waiting;
    const result = await api.connectDevice(connectRequest(deviceId));
    devices.applyConnectResult(result);
    return result;
  }

  async function connectAll(requests: ConnectRequest[]): Promise<ConnectResult> {
    const result = await api.connectAll(requests);
    devices.applyConnectResult(result);
    return result;
  }

  return { addDevice, renameDevice, setWifiPort, deleteDevice, launchArgs, connectRequest, connectableRequests, modelReady, connect, connectAll };
});
