// The scrcpy option model: built-in defaults, the one-time upgrades of stored options, and the layering
// of built-in defaults, configured defaults and a device's override into the options a session gets.
// Stored data may have any shape; nothing here fails on it, and every function works on copies unless
// its name says it changes its argument.

import { cloneJson, getOwn, hasOwn, isPlainObject, setOwn, type JsonValue, type OptionsObject } from "./json";

// The parts of the configuration the option model reads. Left loose on purpose: a stored
// configuration may hold anything in these fields.
export interface OptionConfig {
  defaults?: unknown;
  overrides?: unknown;
  migrations?: unknown;
}

const BUILTIN_DEFAULTS: Readonly<Record<string, Readonly<Record<string, JsonValue>>>> = {
  source: {
    videoSource: "display",
    displayMode: "main",
    displayId: 0,
    newDisplayRes: "",
    newDisplayDpi: "",
    noVdDestroy: true,
    cameraFacing: "",
    cameraSize: "",
    cameraFps: "",
    cameraZoom: 1,
    cameraTorch: false,
  },
  video: {
    videoCodec: "",
    videoEncoder: "",
    hwdec: "",
    bitrate: 0,
    maxSize: 0,
    maxFps: 0,
    crop: "",
    angle: "0",
    renderFit: "letterbox",
    videoBuffer: 0,
  },
  audio: {
    audioOff: true,
    audioSource: "output",
    audioCodec: "opus",
    audioEncoder: "",
    audioDup: false,
    audioBitrate: 0,
    audioBuffer: 50,
    audioOutBuffer: 10,
  },
  control: {
    noControl: false,
    keyboard: "sdk",
    noKeyRepeat: false,
    mouse: "sdk",
    gamepad: "disabled",
    shortMod: [],
    showTouches: false,
    turnScreenOff: false,
    screenOffTimeout: 0,
    stayAwake: false,
    keepActive: false,
    powerOffOnClose: false,
    clipboardOff: false,
  },
  record: {
    recordOn: false,
    recordPath: "", // the file in the user's videos folder: see setBuiltinRecordPath
    recordFormat: "mp4",
    recordOrientation: "0",
    noWindow: false,
    timeLimit: 0,
    pauseOnExit: "false",
  },
  window: {
    windowTitle: "",
    borderless: false,
    fullscreen: false,
    alwaysOnTop: false,
    aspectLockOff: false,
    bgColor: "#222222",
    windowWidth: 0,
    windowHeight: 0,
    windowX: 0,
    windowY: 0,
  },
  apps: { startApp: "" },
  advanced: {
    customArgs: "",
    verbosity: "info",
    printFps: false,
    cleanupOff: false,
    port: "27183:27199",
    tunnelHost: "localhost",
  },
};

export const OPTION_GROUPS: readonly string[] = Object.keys(BUILTIN_DEFAULTS);

// The built-in recording file is "session.mp4" in the user's videos folder, which only the core can
// find; it answers the file beside the configuration (`get_config`'s `builtinRecordPath`), so that the
// page builds the arguments the core builds. It holds for the whole run. Empty until then, like the
// core's when there is no videos folder: no --record.
let builtinRecordPath = "";

export function setBuiltinRecordPath(path: unknown): void {
  builtinRecordPath = typeof path === "string" ? path : "";
}

// A fresh options object with the eight groups and every key at its built-in default.
export function builtinOptionDefaults(): OptionsObject {
  const defaults = cloneJson(BUILTIN_DEFAULTS) as OptionsObject;
  (defaults.record as Record<string, JsonValue>).recordPath = builtinRecordPath;
  return defaults;
}

// The built-in default of one option ("video.bitrate"); undefined for keys the model does not know.
export function builtinOptionValue(ref: string): JsonValue | undefined {
  if (ref === "record.recordPath") return builtinRecordPath;
  const dot = ref.indexOf(".");
  return getOwn(getOwn(BUILTIN_DEFAULTS, ref.slice(0, dot)), ref.slice(dot + 1)) as JsonValue | undefined;
}

// Keys of older configurations whose meaning was turned around.
const LEGACY_RENAMES = [
  { group: "control", oldKey: "clipboard", newKey: "clipboardOff" },
  { group: "window", oldKey: "aspectLock", newKey: "aspectLockOff" },
  { group: "advanced", oldKey: "cleanup", newKey: "cleanupOff" },
] as const;

// Older versions chose "uhid" by default; only that exact text moves.
const INPUT_MODE_MOVES = [
  { key: "keyboard", replacement: "sdk" },
  { key: "mouse", replacement: "sdk" },
  { key: "gamepad", replacement: "disabled" },
] as const;

// Changes `options` in place: the new key becomes true when the old value was exactly false, else
// false; nothing changes where the new key exists already. Returns whether anything changed.
export function renameLegacyOptionKeys(options: unknown): boolean {
  if (!isPlainObject(options)) return false;
  let changed = false;
  for (const { group, oldKey, newKey } of LEGACY_RENAMES) {
    const values = getOwn(options, group);
    if (!isPlainObject(values) || !hasOwn(values, oldKey) || hasOwn(values, newKey)) continue;
    const wasExactlyFalse = values[oldKey] === false;
    delete values[oldKey];
    setOwn(values, newKey, wasExactlyFalse);
    changed = true;
  }
  return changed;
}

// Changes `options` in place; returns whether anything changed.
export function migrateInputModeDefaults(options: unknown): boolean {
  const control = getOwn(options, "control");
  if (!isPlainObject(control)) return false;
  let changed = false;
  for (const { key, replacement } of INPUT_MODE_MOVES) {
    if (getOwn(control, key) === "uhid") {
      control[key] = replacement;
      changed = true;
    }
  }
  return changed;
}

export function inputModeMigrationDone(migrations: unknown): boolean {
  return getOwn(migrations, "inputModeDefaults") === true;
}

// The load-time upgrade of a stored configuration: the legacy renames in `defaults` and in the `values`
// of every override entry, and, unless `migrations` marks it done, the input-mode migration there too,
// after which the mark is set (other marks kept). Returns a migrated copy and whether it differs from
// what was given, so that the caller knows to save it.
export function migrateStoredOptions<T extends OptionConfig>(config: T): { config: T; changed: boolean } {
  const migrateInputModes = !inputModeMigrationDone(config.migrations);
  let changed = false;
  const upgraded = (layer: unknown): unknown => {
    const copy = cloneJson(layer);
    if (renameLegacyOptionKeys(copy)) changed = true;
    if (migrateInputModes && migrateInputModeDefaults(copy)) changed = true;
    return copy;
  };

  const copy: Record<string, unknown> = { ...(config as Record<string, unknown>) };
  if (hasOwn(config, "defaults")) copy.defaults = upgraded(config.defaults);
  if (isPlainObject(config.overrides)) {
    const overrides: Record<string, unknown> = {};
    for (const [deviceId, entry] of Object.entries(config.overrides)) {
      const next = isPlainObject(entry) && hasOwn(entry, "values") ? { ...entry, values: upgraded(entry.values) } : cloneJson(entry);
      setOwn(overrides, deviceId, next);
    }
    copy.overrides = overrides;
  }
  if (migrateInputModes) {
    const marks = isPlainObject(config.migrations) ? cloneJson(config.migrations) : {};
    marks.inputModeDefaults = true;
    copy.migrations = marks;
    changed = true;
  }
  return { config: copy as T, changed };
}

// A copy of `base` with each layer laid over it in turn, group by group and shallow: a layer's key
// replaces the value whole (a list is not merged), other keys and groups stay, unknown ones included.
// A layer that is not an object, and a layer group that is not an object, change nothing; a base group
// that is not an object gives way to the layer's group.
export function mergeOptionLayers(base: OptionsObject, ...layers: unknown[]): OptionsObject {
  const merged: Record<string, unknown> = isPlainObject(base) ? cloneJson(base) : {};
  for (const layer of layers) layOnto(merged, layer);
  return merged as OptionsObject;
}

function layOnto(target: Record<string, unknown>, layer: unknown): void {
  if (!isPlainObject(layer)) return;
  for (const [group, layerGroup] of Object.entries(layer)) {
    if (!isPlainObject(layerGroup)) continue;
    let targetGroup = getOwn(target, group);
    if (!isPlainObject(targetGroup)) {
      targetGroup = {};
      setOwn(target, group, targetGroup);
    }
    for (const [key, value] of Object.entries(layerGroup)) {
      setOwn(targetGroup as Record<string, unknown>, key, cloneJson(value));
    }
  }
}

export function mergeOptionLayer(base: OptionsObject, layer: unknown): OptionsObject {
  return mergeOptionLayers(base, layer);
}

// The built-in defaults under the configured `defaults`.
export function effectiveDefaults(config: OptionConfig): OptionsObject {
  const options = builtinOptionDefaults();
  layOnto(options, config.defaults);
  return options;
}

// The device's entry in `overrides`; undefined when there is none or it is not an object.
export function overrideEntry(config: OptionConfig, deviceId: string): Record<string, unknown> | undefined {
  const entry = isPlainObject(config.overrides) ? getOwn(config.overrides, deviceId) : undefined;
  return isPlainObject(entry) ? entry : undefined;
}

// An entry counts unless its `enabled` is exactly false, so an entry made without the field applies.
export function isOverrideEnabled(entry: unknown): boolean {
  return isPlainObject(entry) && getOwn(entry, "enabled") !== false;
}

// One reference ("group.key") per key of every group of an enabled entry's `values` that is an object
// and not a list, whatever the key or its value.
export function overrideRefs(entry: unknown): Set<string> {
  const refs = new Set<string>();
  if (!isOverrideEnabled(entry)) return refs;
  const values = getOwn(entry, "values");
  if (!isPlainObject(values)) return refs;
  for (const [group, keys] of Object.entries(values)) {
    if (!isPlainObject(keys)) continue;
    for (const key of Object.keys(keys)) refs.add(`${group}.${key}`);
  }
  return refs;
}

// The effective defaults with the device's override laid over them when its entry counts as enabled.
export function deviceEffectiveOptions(config: OptionConfig, deviceId: string): OptionsObject {
  const options = effectiveDefaults(config);
  const entry = overrideEntry(config, deviceId);
  if (isOverrideEnabled(entry)) layOnto(options, getOwn(entry, "values"));
  return options;
}
