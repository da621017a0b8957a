// How an edit on an option page or in a device's parameters dialog changes the configuration. Each
// function changes the configuration draft it is given (the configuration store's edit hands over a copy)
// and leaves every other part of it as it was.

import { cloneJson, getOwn, hasOwn, isPlainObject, setOwn, type JsonValue } from "./json";
import { effectiveDefaults, type OptionConfig } from "./optionModel";

// What an option edit may change: the configured defaults and the per-device entries.
export interface OptionDraft {
  defaults?: unknown;
  overrides?: unknown;
}

// A page's working copy of one group: the effective defaults of that group (built-in defaults under the
// configured ones), every key included. A group that is no object counts as empty.
export function groupWorkingCopy(config: OptionConfig, group: string): Record<string, unknown> {
  const values = getOwn(effectiveDefaults(config), group);
  return isPlainObject(values) ? values : {};
}

// An edit of one field of a group page: the key takes the value and the whole working copy becomes the
// configured group, so `defaults` holds every key of the group from the first edit on. Other groups of
// `defaults` stay as they were.
export function editGroupValue(draft: OptionDraft, group: string, key: string, value: JsonValue): void {
  const working = groupWorkingCopy(draft, group);
  setOwn(working, key, cloneJson(value));
  const defaults = isPlainObject(draft.defaults) ? draft.defaults : {};
  setOwn(defaults, group, working);
  draft.defaults = defaults;
}

function overridesOf(draft: OptionDraft): Record<string, unknown> {
  if (!isPlainObject(draft.overrides)) draft.overrides = {};
  return draft.overrides as Record<string, unknown>;
}

// A device's entry to change: the stored one (a copy, other fields kept) or, when the device has none,
// a new enabled entry without values.
function entryToChange(overrides: Record<string, unknown>, deviceId: string): Record<string, unknown> {
  const stored = getOwn(overrides, deviceId);
  const entry: Record<string, unknown> = isPlainObject(stored) ? { ...stored } : { enabled: true, values: {} };
  setOwn(overrides, deviceId, entry);
  return entry;
}

// An edit of one field in a device's dialog: the value goes into the device's own `values` under its
// group, beside the values already there. A new entry starts enabled; an existing one keeps `enabled`.
export function editDeviceValue(draft: OptionDraft, deviceId: string, group: string, key: string, value: JsonValue): void {
  const entry = entryToChange(overridesOf(draft), deviceId);
  const values = isPlainObject(entry.values) ? { ...entry.values } : {};
  const groupValues = getOwn(values, group);
  const nextGroup = isPlainObject(groupValues) ? { ...groupValues } : {};
  setOwn(nextGroup, key, cloneJson(value));
  setOwn(values, group, nextGroup);
  entry.values = values;
}

// The dialog's switch: `enabled` follows it and the values stay, so switching back on restores them.
export function setDeviceParamsEnabled(draft: OptionDraft, deviceId: string, enabled: boolean): void {
  const entry = entryToChange(overridesOf(draft), deviceId);
  entry.enabled = enabled;
  if (!hasOwn(entry, "values") || entry.values === null || entry.values === undefined) entry.values = {};
}
