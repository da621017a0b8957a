// The stored configuration as `get_config` answers it and `save_config` takes it. Field names are the
// JSON keys; enumerated texts are the values the core writes. `save_config` stores `ui` and `update` as
// sent, so an older or hand-edited file may still hold other texts there until the next start
// normalises them.

export type DeviceKind = "usb" | "wifi";

export interface Device {
  id: string;
  alias: string;
  kind: DeviceKind;
  serial: string;
  ip: string;
  port: number;
  lastSessionStartedAt: number | null; // milliseconds since 1970
  // Written in every answer (Wi-Fi: ip and port joined by ":", else the serial); never read back.
  connectionId?: string;
}

export type SortMode = "manual" | "status" | "name" | "lastConnected";
export type SortDirection = "asc" | "desc";
// The criteria that have a direction; "manual" has none.
export type DirectedSortMode = Exclude<SortMode, "manual">;

export interface SortDirections {
  status: SortDirection;
  name: SortDirection;
  lastConnected: SortDirection;
}

export interface DeviceList {
  sortMode: SortMode;
  directions: SortDirections;
  manualOrder: string[];
  revision: number;
}

// Option values by group and key ("video" -> "maxFps" -> 60). The core keeps them as opaque JSON; the
// option model gives them their meaning and treats anything that is not an object as empty.
export type OptionGroups = Record<string, Record<string, unknown>>;

export interface OverrideEntry {
  enabled: boolean;
  values: OptionGroups;
}

// One-time migration marks; `inputModeDefaults` is true once the input-mode migration was saved.
export interface Migrations {
  inputModeDefaults?: boolean;
  [mark: string]: unknown;
}

export interface Channels {
  proxies: string[];
}

export type LogRetention = "7d" | "30d" | "forever";

export interface Logging {
  retention: LogRetention;
}

export type LanguagePreference = "system" | "zh" | "en";
export type ThemePreference = "system" | "dark" | "light";
export type UiScale = "100" | "115" | "130" | "150";
export type DeviceListDensity = "detailed" | "compact";

export interface UiPrefs {
  language: LanguagePreference;
  theme: ThemePreference;
  accent: string; // "#" and six hexadecimal digits
  uiScale: UiScale;
  deviceListDensity: DeviceListDensity;
  uiFont: string | null;
  codeFont: string | null;
}

export type UpdateFrequency = "launch" | "daily" | "weekly" | "monthly";

export interface UpdatePrefs {
  autoCheck: boolean;
  frequency: UpdateFrequency;
  lastCheckedAt: number | null; // milliseconds since 1970
}

export type TrayIconStyle = "color" | "white" | "black";

export interface TrayPrefs {
  iconStyle: TrayIconStyle;
  closeToTray: boolean;
}

export interface ExternalControl {
  tovuEnabled: boolean;
  lastPort?: number; // left out until the service has remembered a port
}

// The main window's inner size and outer position in physical pixels.
export interface WindowGeometry {
  width: number;
  height: number;
  x: number;
  y: number;
}

export interface AppConfig {
  schemaVersion: number;
  scrcpyDir: string | null;
  devices: Device[];
  deviceList: DeviceList;
  defaults: OptionGroups | null; // null in the factory configuration
  overrides: Record<string, OverrideEntry>; // by device id
  migrations: Migrations;
  channels: Channels;
  logging: Logging;
  ui: UiPrefs;
  update: UpdatePrefs;
  tray: TrayPrefs;
  externalControl: ExternalControl;
  window: WindowGeometry | null;
}

// What `get_config` answers: the configuration, and beside it the built-in recording file ("session.mp4"
// in the user's videos folder; "" when there is none), which is not part of the configuration.
export interface ConfigAnswer extends AppConfig {
  builtinRecordPath?: string;
}

// The start could not read the configuration file and runs on the factory configuration: the file, the
// reader's text, the copy of it a save kept beside it (null until one did), and whether a save has
// replaced it since. A save that failed may have kept a copy without replacing the file.
export interface ConfigReadFailure {
  path: string;
  error: string;
  keptAs: string | null;
  replaced: boolean;
}
