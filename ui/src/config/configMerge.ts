// How a whole configuration answered by a device-list or directory command meets the one the page
// holds, and the configuration the page falls back to when loading fails.
import type { AppConfig, Device, DeviceList, OptionGroups } from "../core/types";

export function initialDeviceList(): DeviceList {
  return {
    sortMode: "manual",
    directions: { status: "asc", name: "asc", lastConnected: "desc" },
    manualOrder: [],
    revision: 0,
  };
}

export function factoryConfig(builtinDefaults: OptionGroups): AppConfig {
  return {
    schemaVersion: 1,
    scrcpyDir: null,
    devices: [],
    deviceList: initialDeviceList(),
    defaults: builtinDefaults,
    overrides: {},
    migrations: {},
    channels: { proxies: [] },
    logging: { retention: "7d" },
    ui: {
      language: "system",
      theme: "system",
      accent: "#6366f1",
      uiScale: "100",
      deviceListDensity: "detailed",
      uiFont: null,
      codeFont: null,
    },
    update: { autoCheck: false, frequency: "launch", lastCheckedAt: null },
    tray: { iconStyle: "color", closeToTray: false },
    externalControl: { tovuEnabled: false },
    window: null,
  };
}

export function isConfigShaped(value: unknown): value is AppConfig {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export interface HeldDevices {
  devices: Device[];
  deviceList: DeviceList;
}

// `held` is what the device stores hold once the answer's own snapshot went through acceptance, so an
// answer that lost to a newer event does not roll the list back. With edits the core may not hold yet
// (unsaved, or their save not answered) the page's own parts win, so the answer undoes none of them.
export function mergeConfigAnswer(
  local: AppConfig | null,
  answer: AppConfig,
  unconfirmed: boolean,
  held: HeldDevices,
): AppConfig {
  const merged: AppConfig = { ...answer, devices: held.devices, deviceList: held.deviceList };
  if (!local || !unconfirmed) return merged;

  const overrides = { ...(answer.overrides ?? {}) };
  const localOverrides = local.overrides ?? {};
  for (const device of held.devices) {
    if (Object.hasOwn(localOverrides, device.id)) overrides[device.id] = localOverrides[device.id];
  }
  return {
    ...merged,
    overrides,
    defaults: local.defaults,
    migrations: local.migrations,
    ui: local.ui,
    logging: local.logging,
    update: local.update,
    tray: local.tray,
    // The local-control switch is edited like the parts above; taking the answer's would undo it.
    externalControl: local.externalControl,
  };
}
