// The parts of the option model the frame needs: the configuration load's upgrades and built-in
// defaults, and the argument list a connect sends. The app provides one, like the api, so the stores
// take it without a module-level instance and tests can give their own. The page's own model is a
// chunk loaded after the first script (`OptionModelSource`); a test's is there at once.
import { inject, type App, type InjectionKey } from "vue";

export interface OptionConfigParts {
  defaults?: unknown;
  overrides?: unknown;
  migrations?: unknown;
}

export interface OptionModel {
  // A fresh copy of every group and key at its built-in default (group -> key -> value).
  builtinOptionDefaults(): Record<string, unknown>;
  // The built-in recording file as the core answers it beside the configuration.
  setBuiltinRecordPath(path: unknown): void;
  // The legacy renames and the one-time input-mode migration on a copy, and whether anything changed.
  migrateStoredOptions<T extends OptionConfigParts>(config: T): { config: T; changed: boolean };
  // The scrcpy arguments of one device from a configuration as the page holds it.
  deviceLaunchArgs(config: OptionConfigParts, deviceId: string): string[];
}

export interface OptionModelSource {
  // The model once it has loaded, else null.
  current(): OptionModel | null;
  // Loads it (once) and resolves with it.
  load(): Promise<OptionModel>;
}

export const optionModelKey: InjectionKey<OptionModel | OptionModelSource> = Symbol("vantrel option model");

function isSource(model: OptionModel | OptionModelSource): model is OptionModelSource {
  return "load" in model && "current" in model;
}

function sourceOf(model: OptionModel | OptionModelSource): OptionModelSource {
  return isSource(model) ? model : { current: () => model, load: () => Promise.resolve(model) };
}

export function provideOptionModel(app: App, model: OptionModel | OptionModelSource): void {
  app.provide(optionModelKey, model);
}

export function useOptionModel(): OptionModelSource {
  const model = inject(optionModelKey, null);
  if (!model) throw new Error("useOptionModel: no option model was provided to this app");
  return sourceOf(model);
}
