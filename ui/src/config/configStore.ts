// The configuration as the page knows it, its debounced whole-configuration save, its load with the
// stored options' upgrades, and the merge of configurations that commands answer with. When the core
// could not read the configuration file at its start, the load saves nothing: the file stays as the
// user left it until the first change.
//
// The store keeps only the parts the page edits. The device list and its order live in the devices
// store and the proxies in the environment store; `config` puts the three together, so a save sends
// what they hold at that moment.
import { defineStore } from "pinia";
import { computed, ref, shallowRef, watch } from "vue";
import { useApi } from "../core/useApi";
import type { AppConfig, ConfigReadFailure, OptionGroups } from "../core/types";
import { factoryConfig, isConfigShaped, mergeConfigAnswer } from "./configMerge";
import { useDevicesStore } from "../devices/devicesStore";
import { useEnvironmentStore } from "../environment/environmentStore";
import { useOptionModel } from "../options/useOptionModel";

export const SAVE_DELAY_MS = 400;
export const FLUSH_LIMIT_MS = 800;

// Changes the draft it is given, or returns the configuration to use instead.
export type ConfigMutator = (draft: AppConfig) => AppConfig | void;

// The configuration without the parts other stores hold.
type OwnParts = Omit<AppConfig, "devices" | "deviceList" | "channels">;

function ownParts(config: AppConfig): OwnParts {
  const { devices: _devices, deviceList: _deviceList, channels: _channels, ...own } = config;
  return own;
}

function copyOf(config: AppConfig): AppConfig {
  return JSON.parse(JSON.stringify(config)) as AppConfig;
}

function isEmptyDefaults(defaults: unknown): boolean {
  if (defaults === undefined || defaults === null) return true;
  return typeof defaults === "object" && !Array.isArray(defaults) && Object.keys(defaults).length === 0;
}

function waitAtMost(work: Promise<unknown>, limitMs: number): Promise<void> {
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, limitMs);
    work.then(
      () => {
        clearTimeout(timer);
        resolve();
      },
      () => {
        clearTimeout(timer);
        resolve();
      },
    );
  });
}

export const useConfigStore = defineStore("config", () => {
  const api = useApi();
  const options = useOptionModel();
  const devices = useDevicesStore();
  const environment = useEnvironmentStore();

  // Replaced whole by every change, never changed in place.
  const own = shallowRef<OwnParts | null>(null);
  const config = computed<AppConfig | null>(() =>
    own.value === null
      ? null
      : {
          ...own.value,
          devices: devices.devices,
          deviceList: devices.deviceList,
          channels: { proxies: environment.proxyList.proxies },
        },
  );
  const dirty = ref(false);
  const loading = ref(false);
  // The error of the last failed load while the page shows the factory configuration instead.
  const loadError = ref<unknown>(null);
  // The error of the last failed save, until a save succeeds.
  const saveError = ref<unknown>(null);
  // The configuration file the core could not read at its start, and later the copy of it that the
  // first write kept beside the new file.
  const readFailure = shallowRef<ConfigReadFailure | null>(null);

  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  // After a failed load the page holds the factory configuration: saving it would replace the user's
  // file with it. Edits made meanwhile are kept here and laid over the configuration a retry loads.
  let heldEdits: ConfigMutator[] | null = null;
  let editCount = 0;
  // The edits the newest successful save carried: the core holds them. Until it holds every edit, a
  // configuration it answers with may predate one (a save still out, or one that failed).
  let confirmedEdits = 0;
  let saveCount = 0;
  let newestSettledSave = 0;
  const savesInFlight = new Set<Promise<void>>();
  let loadRun: Promise<void> | null = null;

  // Null when the core read the file; a failure of its own when the question fails, so that the load
  // saves nothing over a file it knows nothing about.
  function askReadFailure(): Promise<ConfigReadFailure | null | "unknown"> {
    return api.getConfigReadFailure().then(
      (answer) => answer ?? null,
      (error: unknown) => {
        console.error("读取配置文件状态失败", error);
        return "unknown" as const;
      },
    );
  }

  // After a write of the core's, or a failed one, while the unreadable file was not yet replaced: learns
  // the copy's name (a failed write may have made it) and whether the file was replaced. One question at
  // a time; a write noted meanwhile asks once more after it.
  let asking = false;
  let askAgain = false;
  function noteWritten(): void {
    if (readFailure.value === null || readFailure.value.replaced) return;
    if (asking) {
      askAgain = true;
      return;
    }
    asking = true;
    askAgain = false;
    void api
      .getConfigReadFailure()
      .then(
        // None any more: the write found no file left to keep (removed by hand), so nothing is held.
        (answer) => {
          readFailure.value = answer;
        },
        (error: unknown) => console.error("读取配置文件状态失败", error),
      )
      .finally(() => {
        asking = false;
        if (askAgain) noteWritten();
      });
  }

  function clearTimer(): void {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = null;
  }

  function edit(mutator: ConfigMutator): void {
    const current = config.value;
    if (!current) return;
    const draft = copyOf(current);
    own.value = ownParts(mutator(draft) ?? draft);
    editCount += 1;
    heldEdits?.push(mutator);
    dirty.value = true;
    clearTimer();
    saveTimer = setTimeout(() => void save(), SAVE_DELAY_MS);
  }

  function save(): Promise<void> {
    clearTimer();
    if (!dirty.value || heldEdits !== null) return Promise.resolve();
    dirty.value = false;
    const current = config.value;
    if (!current) return Promise.resolve();
    const id = ++saveCount;
    const editsSaved = editCount;
    const run = api.saveConfig(current).then(
      () => {
        if (id < newestSettledSave) return;
        newestSettledSave = id;
        confirmedEdits = editsSaved;
        saveError.value = null;
        // An older save's failure may have raised the flag again; this save wrote everything since.
        if (editsSaved === editCount) dirty.value = false;
        noteWritten();
      },
      (error: unknown) => {
        console.error("保存配置失败", error);
        // A newer save that already succeeded wrote this one's changes too.
        if (id < newestSettledSave) return;
        newestSettledSave = id;
        dirty.value = true;
        saveError.value = error;
        noteWritten();
      },
    );
    savesInFlight.add(run);
    void run.finally(() => savesInFlight.delete(run));
    return run;
  }

  // Saves what is pending and waits for it and for saves already under way, but no longer than the limit.
  function flush(limitMs = FLUSH_LIMIT_MS): Promise<void> {
    const started = save();
    return waitAtMost(Promise.allSettled([started, ...savesInFlight]), limitMs);
  }

  // The parts of a configuration the core answered that other stores hold. A newer device list that
  // arrived first (a retry after events) stays.
  function handOut(answer: AppConfig): void {
    devices.acceptSnapshot(answer.devices, answer.deviceList);
    environment.acceptProxies(answer.channels?.proxies);
  }

  function acceptLoaded(loaded: AppConfig): void {
    const edits = heldEdits ?? [];
    heldEdits = null;
    loadError.value = null;
    handOut(loaded);
    own.value = ownParts(loaded);
    for (const mutator of edits) {
      try {
        edit(mutator);
      } catch (error) {
        // An edit that no longer fits the loaded configuration is dropped, not the configuration.
        console.error("保存配置失败", error);
      }
    }
  }

  async function loadOnce(): Promise<void> {
    // The option model is a chunk of its own: it loads beside the configuration, which needs it.
    const model = options.load();
    try {
      const [answer, failure, parts] = await Promise.all([api.getConfig(), askReadFailure(), model]);
      if (!isConfigShaped(answer)) throw new Error(`unexpected configuration: ${JSON.stringify(answer)}`);
      const builtinDefaults = () => parts.builtinOptionDefaults() as OptionGroups;
      // Before the built-in defaults are read; the file itself is never part of the configuration.
      const { builtinRecordPath, ...stored } = answer;
      parts.setBuiltinRecordPath(builtinRecordPath);
      const migrated = parts.migrateStoredOptions(stored as AppConfig);
      const loaded = migrated.config;
      if (failure !== null) {
        // The core runs on the factory configuration beside a file it could not read: the page fills
        // in what it needs and the user's first change saves it.
        if (isEmptyDefaults(loaded.defaults)) loaded.defaults = builtinDefaults();
      } else if (isEmptyDefaults(loaded.defaults)) {
        loaded.defaults = builtinDefaults();
        await api.saveConfig(loaded);
      } else if (migrated.changed) {
        try {
          await api.saveConfig(loaded);
        } catch (error) {
          console.error("迁移配置取值后回写失败", error);
        }
      }
      acceptLoaded(loaded);
      readFailure.value = failure === "unknown" ? null : failure;
    } catch (error) {
      console.error("加载配置失败", error);
      // Without the option model the factory configuration has no option defaults; nothing saves it.
      const defaults = await model.then(
        (parts) => parts.builtinOptionDefaults() as OptionGroups,
        () => ({}) as OptionGroups,
      );
      loadError.value = error;
      if (heldEdits === null) {
        heldEdits = [];
        own.value = ownParts(factoryConfig(defaults));
      }
    }
  }

  // One load at a time; a call during a load joins it.
  function load(): Promise<void> {
    if (!loadRun) {
      loading.value = true;
      loadRun = loadOnce().finally(() => {
        loadRun = null;
        loading.value = false;
      });
    }
    return loadRun;
  }

  // Only after a failed load: a loaded configuration with unsaved edits is never replaced.
  function retryLoad(): Promise<void> {
    if (loadError.value === null && config.value !== null) return Promise.resolve();
    return load();
  }

  // A whole configuration answered by `add_device`, `rename_device`, `set_wifi_port`, `delete_device`
  // or `set_scrcpy_dir`. The page's own parts win while any edit is unsaved or its save unanswered:
  // the core may have built the answer before that save reached it. The dirty flag is left as it is.
  function merge(answer: AppConfig): void {
    if (!isConfigShaped(answer)) return;
    const local = config.value;
    const unconfirmed = dirty.value || editCount > confirmedEdits;
    handOut(answer);
    own.value = ownParts(
      mergeConfigAnswer(local, answer, unconfirmed, { devices: devices.devices, deviceList: devices.deviceList }),
    );
    noteWritten();
  }

  // The core writes a newer device list before it announces it (a sort mode, an order).
  watch(
    () => devices.deviceList,
    () => noteWritten(),
    { flush: "sync" },
  );

  // The directory is set once the command answers; a failed re-check afterwards does not undo that.
  async function setScrcpyDir(path: string | null): Promise<void> {
    merge(await api.setScrcpyDir(path));
    try {
      await environment.refresh();
    } catch (error) {
      console.error("检测运行环境失败", error);
    }
  }

  return {
    config,
    dirty,
    loading,
    loadError,
    saveError,
    readFailure,
    edit,
    save,
    flush,
    load,
    retryLoad,
    merge,
    setScrcpyDir,
  };
});
