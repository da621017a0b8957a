// What the device parameters dialog shows for one device: its switch, the device field groups with the
// device's own values (or the effective defaults where it has none), the errors of its own values, and
// the command line its effective options give with their invalid count.

import { deviceLaunchInputs, buildLaunchArgs } from "./buildArgs";
import { getOwn, hasOwn, isPlainObject, type OptionGroupValues } from "./json";
import { effectiveDefaults, isOverrideEnabled, overrideEntry, type OptionConfig } from "./optionModel";
import { DEVICE_FIELD_GROUPS, findField, isShown, type DeviceFieldGroup, type Field } from "./schema";
import { validateOptions, type OptionError } from "./validate";

export interface DeviceFieldView {
  field: Field;
  value: unknown;
  // Whether the value is the device's own rather than the effective default.
  own: boolean;
  error: OptionError | undefined;
}

export interface DeviceGroupView {
  group: DeviceFieldGroup;
  fields: DeviceFieldView[];
}

export interface DeviceParamsView {
  // The switch: the entry counts as enabled (no entry: off).
  enabled: boolean;
  // Enabled with at least one value: the device's card marks its parameters button.
  parametersOn: boolean;
  // Switched off while values are kept: the dialog says they are not used.
  disabledNote: boolean;
  groups: DeviceGroupView[];
  // The errors of the device's effective options, which the arguments leave out.
  invalid: OptionError[];
  args: string[];
}

function groupOf(options: unknown, group: string): OptionGroupValues {
  const values = getOwn(options, group);
  return isPlainObject(values) ? values : {};
}

// The number of values an entry holds in its groups that are objects, enabled or not.
export function overrideValueCount(entry: unknown): number {
  const values = getOwn(entry, "values");
  if (!isPlainObject(values)) return 0;
  return Object.values(values).reduce<number>((count, keys) => count + (isPlainObject(keys) ? Object.keys(keys).length : 0), 0);
}

// The device's entry is enabled and holds at least one value.
export function deviceParametersOn(config: OptionConfig, deviceId: string): boolean {
  const entry = overrideEntry(config, deviceId);
  return isOverrideEnabled(entry) && overrideValueCount(entry) > 0;
}

export function deviceParamsView(
  config: OptionConfig,
  deviceId: string,
  fieldGroups: readonly DeviceFieldGroup[] = DEVICE_FIELD_GROUPS,
): DeviceParamsView {
  const entry = overrideEntry(config, deviceId);
  const enabled = isOverrideEnabled(entry);
  const count = overrideValueCount(entry);
  const ownValues = getOwn(entry, "values");
  const ownErrors = validateOptions(ownValues);
  const defaults = effectiveDefaults(config);
  const inputs = deviceLaunchInputs(config, deviceId);

  const groups: DeviceGroupView[] = [];
  for (const group of fieldGroups) {
    const fields: DeviceFieldView[] = [];
    for (const { group: name, key } of group.fields) {
      const field = findField(`${name}.${key}`);
      if (!field || !isShown(field, groupOf(inputs.options, name))) continue;
      const own = groupOf(ownValues, name);
      const isOwn = hasOwn(own, key);
      fields.push({
        field,
        value: isOwn ? own[key] : getOwn(groupOf(defaults, name), key),
        own: isOwn,
        error: ownErrors[field.ref],
      });
    }
    if (fields.length > 0) groups.push({ group, fields });
  }

  return {
    enabled,
    parametersOn: enabled && count > 0,
    disabledNote: !enabled && count > 0,
    groups,
    invalid: Object.values(inputs.invalid),
    args: buildLaunchArgs(inputs.options, inputs.invalid, inputs.overrideRefs),
  };
}
