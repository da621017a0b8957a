// What the frame takes from the option model outside the option pages: the configuration load's
// upgrades and built-in defaults, and the launch arguments with their invalid values. A chunk of its
// own (see loadOptionParts.ts), so the start page's first frame does not wait for the schema.
export { buildLaunchArgs, deviceLaunchArgs, deviceLaunchInputs } from "./buildArgs";
export { optionErrorTexts } from "./fieldDisplay";
export { builtinOptionDefaults, migrateStoredOptions, setBuiltinRecordPath } from "./optionModel";
