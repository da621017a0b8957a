import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppConfig } from "../core/types";
import { createTestFrame, deferredOptionSource, settle } from "../testing/frame";
import { sampleConfig, sampleDeviceStatus } from "../testing/defaultAnswers";
import { fail, ok, respond } from "../testing/fakeHost";
import { builtinOptionDefaults, builtinOptionValue, setBuiltinRecordPath } from "../options/optionModel";
import { useConfigStore } from "./configStore";
import { useDevicesStore } from "../devices/devicesStore";
import { useDeviceCommandsStore } from "../devices/deviceCommandsStore";
import { useEnvironmentStore } from "../environment/environmentStore";

let errors: ReturnType<typeof vi.spyOn>;
const logged = () => errors.mock.calls.map((call: unknown[]) => call[0]);

beforeEach(() => {
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function savedConfigs(host: { argsOf(command: string): unknown[] }): AppConfig[] {
  return host.argsOf("save_config").map((args) => (args as { config: AppConfig }).config);
}

describe("configuration load", () => {
  it("puts the stored configuration into the store and its devices into the device stores, saving nothing", async () => {
    const { host } = createTestFrame();
    const config = useConfigStore();
    const devices = useDevicesStore();
    await config.load();
    expect(config.config).toEqual(sampleConfig());
    expect(config.dirty).toBe(false);
    expect(config.loadError).toBeNull();
    expect(devices.devices.map((device) => device.alias)).toEqual(["Pixel 7", "Galaxy Tab S8", "Old Nexus"]);
    expect(devices.heldRevision).toBe(4);
    expect(savedConfigs(host)).toEqual([]);
  });

  it("writes migrated options back before using them; a failed write-back is logged and loading goes on", async () => {
    for (const writeBack of [ok(null), fail("disk full")]) {
      const { host } = createTestFrame({
        answers: { save_config: writeBack },
        optionModel: {
          migrateStoredOptions: (stored) => ({ config: { ...stored, migrations: { inputModeDefaults: true, moved: true } }, changed: true }),
        },
      });
      const config = useConfigStore();
      await config.load();
      expect(savedConfigs(host).map((saved) => saved.migrations)).toEqual([{ inputModeDefaults: true, moved: true }]);
      expect(config.config?.migrations).toEqual({ inputModeDefaults: true, moved: true });
      expect(config.loadError).toBeNull();
      expect(logged()).toEqual("error" in writeBack ? ["迁移配置取值后回写失败"] : []);
      errors.mockClear();
    }
  });

  it.each<[string, unknown]>([
    ["absent", undefined],
    ["null", null],
    ["an empty object", {}],
  ])("fills defaults that are %s with the built-in ones and saves them", async (_, defaults) => {
    const stored = { ...sampleConfig(), defaults } as AppConfig;
    const { host } = createTestFrame({ answers: { get_config: ok(stored) } });
    const config = useConfigStore();
    await config.load();
    expect(config.config?.defaults).toEqual({ video: { maxSize: 0 } });
    expect(savedConfigs(host).map((saved) => saved.defaults)).toEqual([{ video: { maxSize: 0 } }]);
  });

  it("takes the built-in recording file from the answer into the built-in defaults, never into the configuration", async () => {
    const stored = { ...sampleConfig(), defaults: null, builtinRecordPath: "/home/ann/Filme/session.mp4" };
    const { host } = createTestFrame({
      answers: { get_config: ok(stored) },
      optionModel: { builtinOptionDefaults, setBuiltinRecordPath },
    });
    const config = useConfigStore();
    await config.load();
    expect(config.config?.defaults?.record?.recordPath).toBe("/home/ann/Filme/session.mp4");
    expect(config.config).not.toHaveProperty("builtinRecordPath");
    const [saved] = savedConfigs(host);
    expect(saved?.defaults?.record?.recordPath).toBe("/home/ann/Filme/session.mp4");
    expect(saved).not.toHaveProperty("builtinRecordPath");
    expect(builtinOptionValue("record.recordPath")).toBe("/home/ann/Filme/session.mp4");
  });

  it("fails whole when the filled defaults cannot be saved", async () => {
    const { host } = createTestFrame({
      answers: { get_config: ok({ ...sampleConfig(), defaults: null }), save_config: fail({ code: "config.saveFailed" }) },
    });
    const config = useConfigStore();
    await config.load();
    expect(config.loadError).toEqual({ code: "config.saveFailed" });
    expect(config.config?.devices).toEqual([]);
    expect(useDevicesStore().heldRevision).toBeNull();
    expect(savedConfigs(host)).toHaveLength(1);
    expect(logged()).toEqual(["加载配置失败"]);
  });

  it.each<[string, unknown]>([
    ["a rejection", { error: { code: "error.internal" } }],
    ["an answer that is no configuration", { value: "garbage" }],
    ["an answer of null", { value: null }],
  ])("after %s shows the factory configuration and accepts no snapshot", async (_, answer) => {
    const { host } = createTestFrame();
    host.answer("get_config", answer as never);
    const config = useConfigStore();
    await config.load();
    expect(config.config).toMatchObject({ devices: [], defaults: { video: { maxSize: 0 } }, tray: { closeToTray: false } });
    expect(config.loadError).not.toBeNull();
    expect(useDevicesStore().heldRevision).toBeNull();
    expect(logged()).toEqual(["加载配置失败"]);
  });
});

describe("when the core could not read the configuration file at its start", () => {
  const failure = { path: "/home/me/.local/share/Vantrel2/config.json", error: "trailing comma at line 3, column 1", keptAs: null, replaced: false };
  const kept = { ...failure, keptAs: "/home/me/.local/share/Vantrel2/config.json.broken-1765713600000", replaced: true };
  // What the core answers then: the factory configuration, without option defaults.
  const factory = () => ({ ...sampleConfig(), devices: [], deviceList: { ...sampleConfig().deviceList, manualOrder: [], revision: 0 }, defaults: null });

  async function unreadableStart(options: { migrated?: boolean } = {}) {
    vi.useFakeTimers();
    let keptYet = false;
    const frame = createTestFrame({
      answers: {
        get_config: ok(factory() as AppConfig),
        get_config_read_failure: respond(() => (keptYet ? kept : failure)),
        save_config: respond(() => {
          keptYet = true;
          return null;
        }),
      },
      optionModel: options.migrated ? { migrateStoredOptions: (stored) => ({ config: stored, changed: true }) } : {},
    });
    const config = useConfigStore();
    await config.load();
    return { ...frame, config };
  }

  it("fills the built-in option defaults into the store but saves nothing at load, migrated or not", async () => {
    for (const migrated of [false, true]) {
      const { host, config } = await unreadableStart({ migrated });
      expect(config.config?.defaults).toEqual({ video: { maxSize: 0 } });
      expect(config.readFailure).toEqual(failure);
      expect(config.loadError).toBeNull();
      expect(config.dirty).toBe(false);
      await vi.advanceTimersByTimeAsync(5_000);
      await config.flush();
      expect(savedConfigs(host)).toEqual([]);
      vi.useRealTimers();
    }
  });

  // A change of the user's, saved once the save's delay has passed.
  async function changeTheme(config: ReturnType<typeof useConfigStore>, theme: "dark" | "light") {
    config.edit((draft) => {
      draft.ui.theme = theme;
    });
    await vi.advanceTimersByTimeAsync(400);
    await settle();
  }

  it("saves the whole configuration at the first change and then names the copy the core kept", async () => {
    const { host, config } = await unreadableStart();
    await changeTheme(config, "dark");
    const saved = savedConfigs(host);
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ defaults: { video: { maxSize: 0 } }, ui: { theme: "dark" } });
    expect(config.readFailure).toEqual(kept);
    // Known from then on: later saves ask no more.
    const asked = host.argsOf("get_config_read_failure").length;
    await changeTheme(config, "light");
    expect(savedConfigs(host)).toHaveLength(2);
    expect(host.argsOf("get_config_read_failure")).toHaveLength(asked);
  });

  // A write that failed after it kept the file (the disk full): the page names the copy, which the
  // next good write takes as its own instead of making a second one.
  it("names a copy a failed save left, and then the file replaced by the next save", async () => {
    const { host, config } = await unreadableStart();
    const leftBehind = { ...kept, replaced: false };
    host.answer("save_config", fail({ code: "config.saveFailed", detail: "No space left on device" }));
    host.answer("get_config_read_failure", ok(leftBehind));
    await changeTheme(config, "dark");
    expect(config.readFailure).toEqual(leftBehind);
    host.answer("save_config", ok(null));
    host.answer("get_config_read_failure", ok(kept));
    await changeTheme(config, "light");
    expect(savedConfigs(host)).toHaveLength(2);
    expect(config.readFailure).toEqual(kept);
  });

  it("drops the notice when the first write found no file left to keep", async () => {
    const { host, config } = await unreadableStart();
    host.answer("get_config_read_failure", ok(null));
    await changeTheme(config, "dark");
    expect(savedConfigs(host)).toHaveLength(1);
    expect(config.readFailure).toBeNull();
  });

  it("names the copy after a device command wrote the file as well", async () => {
    const { host, config } = await unreadableStart();
    const added = { ...factory(), devices: [sampleConfig().devices[0]], deviceList: { ...factory().deviceList, manualOrder: ["dev-1"], revision: 1 } };
    host.answer("add_device", respond(() => {
      host.answer("get_config_read_failure", ok(kept));
      return added;
    }) as never);
    await useDeviceCommandsStore().addDevice({ ...sampleConfig().devices[0], id: "" });
    await settle();
    expect(config.readFailure).toEqual(kept);
    expect(savedConfigs(host)).toEqual([]);
  });

  it("saves nothing at load when the core cannot say whether it read the file", async () => {
    const { host } = createTestFrame({
      answers: { get_config: ok(factory() as AppConfig), get_config_read_failure: fail("Command get_config_read_failure not found") },
    });
    const config = useConfigStore();
    await config.load();
    expect(config.config?.defaults).toEqual({ video: { maxSize: 0 } });
    expect(config.readFailure).toBeNull();
    expect(savedConfigs(host)).toEqual([]);
    expect(logged()).toEqual(["读取配置文件状态失败"]);
  });
});

describe("the option model, a chunk loaded beside the configuration", () => {
  it("asks for the configuration while the model loads and takes it in once the model is there", async () => {
    const model = deferredOptionSource();
    const { host } = createTestFrame({ optionSource: model.source });
    const config = useConfigStore();
    const loading = config.load();
    await settle();
    expect(host.argsOf("get_config")).toHaveLength(1);
    expect(config.config).toBeNull();
    expect(config.loading).toBe(true);
    model.arrive();
    await loading;
    expect(config.config).toEqual(sampleConfig());
    expect(config.loadError).toBeNull();
  });

  it("without the model a load fails and shows the factory configuration and saves nothing", async () => {
    vi.useFakeTimers();
    const model = deferredOptionSource();
    const { host } = createTestFrame({ optionSource: model.source });
    const config = useConfigStore();
    const loading = config.load();
    model.fail(new Error("chunk not found"));
    await loading;
    expect((config.loadError as Error).message).toBe("chunk not found");
    expect(config.config?.devices).toEqual([]);
    expect(config.config?.defaults).toEqual({});
    config.edit((draft) => {
      draft.logging = { retention: "30d" };
    });
    await vi.advanceTimersByTimeAsync(1000);
    expect(savedConfigs(host)).toEqual([]);
    expect(logged()).toEqual(["加载配置失败"]);
  });

  it("a connect with a configuration from a command's answer waits for the model, then sends its arguments", async () => {
    const model = deferredOptionSource();
    const { host } = createTestFrame({ optionSource: model.source });
    const config = useConfigStore();
    config.merge(sampleConfig());
    const connected = useDeviceCommandsStore().connect("dev-1741000000000-2");
    await settle();
    expect(host.argsOf("connect_device")).toEqual([]);
    model.arrive();
    await connected;
    expect(host.argsOf("connect_device")).toMatchObject([
      { request: { deviceId: "dev-1741000000000-2", args: ["--device=dev-1741000000000-2", "--max-size=1920"] } },
    ]);
  });
});

describe("after a failed load", () => {
  async function failedLoad() {
    vi.useFakeTimers();
    const frame = createTestFrame({ answers: { get_config: fail("config.json: unexpected end of input") } });
    const config = useConfigStore();
    await config.load();
    return { ...frame, config };
  }

  it("keeps edits in the page but never saves the factory configuration over the user's file", async () => {
    const { host, config } = await failedLoad();
    config.edit((draft) => {
      draft.ui.language = "en";
    });
    expect(config.config?.ui.language).toBe("en");
    expect(config.dirty).toBe(true);
    await vi.advanceTimersByTimeAsync(5_000);
    await config.flush();
    await config.save();
    expect(savedConfigs(host)).toEqual([]);
    expect(config.dirty).toBe(true);
  });

  it("a retry that loads lays the edits over the loaded configuration and saves that", async () => {
    const { host, config } = await failedLoad();
    config.edit((draft) => {
      draft.ui.language = "en";
    });
    config.edit((draft) => {
      draft.tray.closeToTray = true;
    });
    host.answer("get_config", ok(sampleConfig()));
    await config.retryLoad();
    expect(config.loadError).toBeNull();
    expect(config.config?.devices).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(400);
    const saved = savedConfigs(host);
    expect(saved).toHaveLength(1);
    expect(saved[0]).toEqual({ ...sampleConfig(), ui: { ...sampleConfig().ui, language: "en" }, tray: { ...sampleConfig().tray, closeToTray: true } });
    expect(config.dirty).toBe(false);
  });

  it("a held edit that no longer fits the loaded configuration is dropped, the others kept", async () => {
    const { host, config } = await failedLoad();
    config.edit((draft) => {
      if (draft.devices.length > 0) throw new Error("expected no devices");
      draft.ui.theme = "dark";
    });
    config.edit((draft) => {
      draft.ui.language = "en";
    });
    host.answer("get_config", ok(sampleConfig()));
    await config.retryLoad();
    expect(config.loadError).toBeNull();
    expect(config.config?.devices).toHaveLength(3);
    expect(config.config?.ui).toMatchObject({ theme: "system", language: "en" });
  });

  it("a retry that fails again keeps the page as it was and still saves nothing", async () => {
    const { host, config } = await failedLoad();
    config.edit((draft) => {
      draft.ui.theme = "light";
    });
    host.answer("get_config", fail("still broken"));
    await config.retryLoad();
    expect(config.loadError).toBe("still broken");
    expect(config.config?.ui.theme).toBe("light");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(savedConfigs(host)).toEqual([]);
  });

  it("a retry without a failed load does nothing", async () => {
    vi.useFakeTimers();
    const { host } = createTestFrame();
    const config = useConfigStore();
    await config.load();
    config.edit((draft) => {
      draft.ui.theme = "light";
    });
    await config.retryLoad();
    expect(host.argsOf("get_config")).toHaveLength(1);
    expect(config.config?.ui.theme).toBe("light");
  });
});

describe("edits and saving", () => {
  async function loaded() {
    vi.useFakeTimers();
    const frame = createTestFrame();
    const config = useConfigStore();
    await config.load();
    return { ...frame, config };
  }

  it("does nothing before a configuration is loaded", () => {
    createTestFrame();
    const config = useConfigStore();
    config.edit((draft) => {
      draft.ui.theme = "light";
    });
    expect(config.config).toBeNull();
    expect(config.dirty).toBe(false);
  });

  it("replaces the store by a changed copy and saves the whole configuration 400 ms after the last edit", async () => {
    const { host, config } = await loaded();
    const before = config.config;
    config.edit((draft) => {
      draft.ui.theme = "light";
    });
    expect(config.config).not.toBe(before);
    expect(before?.ui.theme).toBe("system");
    await vi.advanceTimersByTimeAsync(300);
    config.edit((draft) => ({ ...draft, logging: { retention: "30d" } }));
    await vi.advanceTimersByTimeAsync(399);
    expect(savedConfigs(host)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(savedConfigs(host)).toEqual([{ ...sampleConfig(), ui: { ...sampleConfig().ui, theme: "light" }, logging: { retention: "30d" } }]);
    expect(config.dirty).toBe(false);
  });

  it("leaves the store alone when an edit throws", async () => {
    const { config } = await loaded();
    const before = config.config;
    expect(() =>
      config.edit((draft) => {
        draft.ui.theme = "light";
        throw new Error("bad edit");
      }),
    ).toThrow("bad edit");
    expect(config.config).toBe(before);
    expect(config.dirty).toBe(false);
  });

  it("keeps a failed save dirty and shown, retries only with the next edit, and clears the error once saved", async () => {
    const { host, config } = await loaded();
    host.answer("save_config", fail({ code: "config.saveFailed", detail: "磁盘已满" }));
    config.edit((draft) => {
      draft.ui.theme = "light";
    });
    await vi.advanceTimersByTimeAsync(400);
    expect(config.dirty).toBe(true);
    expect(config.saveError).toEqual({ code: "config.saveFailed", detail: "磁盘已满" });
    expect(logged()).toEqual(["保存配置失败"]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(savedConfigs(host)).toHaveLength(1);

    host.answer("save_config", ok(null));
    config.edit((draft) => {
      draft.ui.accent = "#e74c3c";
    });
    await vi.advanceTimersByTimeAsync(400);
    expect(savedConfigs(host)).toHaveLength(2);
    expect(savedConfigs(host)[1].ui).toMatchObject({ theme: "light", accent: "#e74c3c" });
    expect(config.dirty).toBe(false);
    expect(config.saveError).toBeNull();
  });

  // Two edits 400 ms apart, each saved while the save of the one before is still out (light, then dark).
  async function twoSavesOut() {
    const { host, config } = await loaded();
    host.hold("save_config");
    config.edit((draft) => {
      draft.ui.theme = "light";
    });
    await vi.advanceTimersByTimeAsync(400);
    config.edit((draft) => {
      draft.ui.theme = "dark";
    });
    await vi.advanceTimersByTimeAsync(400);
    const [first, second] = host.held();
    return { host, config, first, second };
  }

  it("sends a second save for an edit made while the first is out, and an older failure does not undo the newer save", async () => {
    const { host, config, first, second } = await twoSavesOut();
    expect(savedConfigs(host).map((saved) => saved.ui.theme)).toEqual(["light", "dark"]);
    host.release(second.index, ok(null));
    await settle();
    host.release(first.index, fail("late failure"));
    await settle();
    expect(config.dirty).toBe(false);
    expect(config.saveError).toBeNull();
  });

  it("an older save that succeeds after a newer one failed leaves the failure shown", async () => {
    const { host, config, first, second } = await twoSavesOut();
    host.release(second.index, fail("disk full"));
    await settle();
    host.release(first.index, ok(null));
    await settle();
    expect(config.dirty).toBe(true);
    expect(config.saveError).toBe("disk full");
  });

  // The earlier save wrote only what was there when it was sent; the later edit is still the user's.
  it.each<[string, (config: ReturnType<typeof useConfigStore>) => Promise<unknown>]>([
    ["its own timer", () => vi.advanceTimersByTimeAsync(400)],
    ["the flush on quit", (config) => config.flush()],
  ])("an edit made while a save is out stays unsaved when that save answers first, and %s saves it", async (_, thenSave) => {
    const { host, config } = await loaded();
    host.hold("save_config");
    config.edit((draft) => {
      draft.ui.theme = "light";
    });
    await vi.advanceTimersByTimeAsync(400);
    config.edit((draft) => {
      draft.ui.theme = "dark";
    });
    await vi.advanceTimersByTimeAsync(100);
    host.unhold("save_config");
    host.release(() => true, ok(null));
    await settle();
    expect(config.dirty).toBe(true);
    await thenSave(config);
    expect(savedConfigs(host).map((saved) => saved.ui.theme)).toEqual(["light", "dark"]);
    expect(config.dirty).toBe(false);
  });

  // The devices and the proxies are held by their own stores; the save reads them when it is sent.
  it("a save sends the device list and the proxies as their stores hold them when it is sent", async () => {
    const { host, config } = await loaded();
    config.edit((draft) => {
      draft.ui.theme = "light";
    });
    const newer = sampleDeviceStatus();
    newer.devices = newer.devices.slice(0, 1);
    newer.deviceList = { ...newer.deviceList, manualOrder: [newer.devices[0].id], revision: 8 };
    useDevicesStore().applyStatusPayload({ ...newer, statusSequence: 9 });
    host.answer("add_proxy_address", ok({ direct: "https://github.com/Genymobile/scrcpy/releases/", proxies: ["https://m.example.org"] }));
    await useEnvironmentStore().addProxy("https://m.example.org");
    expect(config.dirty).toBe(true);
    await vi.advanceTimersByTimeAsync(400);
    const [saved] = savedConfigs(host);
    expect(saved.ui.theme).toBe("light");
    expect(saved.devices.map((device) => device.id)).toEqual([newer.devices[0].id]);
    expect(saved.deviceList).toMatchObject({ manualOrder: [newer.devices[0].id], revision: 8 });
    expect(saved.channels.proxies).toEqual(["https://m.example.org"]);
    expect(config.dirty).toBe(false);
  });

  it("flush saves at once and waits for the answer, but at most 800 ms", async () => {
    const { host, config } = await loaded();
    config.edit((draft) => {
      draft.ui.theme = "light";
    });
    await config.flush();
    expect(savedConfigs(host)).toHaveLength(1);

    host.hold("save_config");
    config.edit((draft) => {
      draft.ui.theme = "dark";
    });
    let flushed = false;
    void config.flush().then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(799);
    expect(flushed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(flushed).toBe(true);
    expect(savedConfigs(host)).toHaveLength(2);
  });

  it("flush also waits for a save already under way", async () => {
    const { host, config } = await loaded();
    host.hold("save_config");
    config.edit((draft) => {
      draft.ui.theme = "light";
    });
    await vi.advanceTimersByTimeAsync(400);
    let flushed = false;
    void config.flush().then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(100);
    expect(flushed).toBe(false);
    host.release(() => true);
    await vi.advanceTimersByTimeAsync(0);
    expect(flushed).toBe(true);
    expect(savedConfigs(host)).toHaveLength(1);
  });
});

describe("configuration merge", () => {
  function renamed(revision: number): AppConfig {
    const answer = sampleConfig();
    answer.devices = answer.devices.map((device, index) => (index === 0 ? { ...device, alias: "Desk" } : device));
    answer.deviceList = { ...answer.deviceList, revision };
    return answer;
  }

  it("with unsaved edits pending keeps them, and the pending save writes them with the new alias", async () => {
    vi.useFakeTimers();
    const { host } = createTestFrame();
    const config = useConfigStore();
    await config.load();
    host.answer("rename_device", ok(renamed(5)));
    config.edit((draft) => {
      draft.ui.language = "en";
      draft.overrides["dev-1741000000000-1"] = { enabled: true, values: { video: { maxFps: 30 } } };
    });
    await useDeviceCommandsStore().renameDevice("dev-1741000000000-1", "Desk");
    expect(config.dirty).toBe(true);
    await vi.advanceTimersByTimeAsync(400);
    const [saved] = savedConfigs(host);
    expect(saved.ui.language).toBe("en");
    expect(saved.overrides["dev-1741000000000-1"]).toEqual({ enabled: true, values: { video: { maxFps: 30 } } });
    expect(saved.devices[0].alias).toBe("Desk");
    expect(saved.deviceList.revision).toBe(5);
  });

  it("a configuration answer whose snapshot is older than the list held replaces the rest but keeps the list", async () => {
    const { host } = createTestFrame();
    const config = useConfigStore();
    const devices = useDevicesStore();
    await config.load();
    const newer = sampleDeviceStatus();
    newer.devices = newer.devices.slice(0, 2);
    newer.deviceList = { ...newer.deviceList, revision: 7 };
    devices.applyStatusPayload({ ...newer, statusSequence: 5 });

    host.answer("set_scrcpy_dir", respond(({ path }) => ({ ...renamed(6), scrcpyDir: path })));
    await config.setScrcpyDir("/opt/scrcpy");
    expect(config.config?.scrcpyDir).toBe("/opt/scrcpy");
    expect(config.config?.devices.map((device) => device.alias)).toEqual(["Pixel 7", "Galaxy Tab S8"]);
    expect(config.config?.deviceList.revision).toBe(7);
    expect(devices.devices).toHaveLength(2);
    expect(config.dirty).toBe(false);
  });

  // The core answers a device-list command from the configuration it held before a save the page sent
  // meanwhile: the page's edit in that save is not the answer's to undo, whether the save then succeeds
  // or fails, and the next save still carries it. The device list is the answer's all the same.
  const TABLET = "dev-1741000000000-2";
  type Send = (config: ReturnType<typeof useConfigStore>) => Promise<unknown>;
  // Each command, its answer, how it is sent, and what of the answer is the command's own change.
  const slowCommands: Array<[string, AppConfig, Send, (answered: AppConfig) => unknown]> = [
    [
      "rename_device",
      renamed(5),
      () => useDeviceCommandsStore().renameDevice("dev-1741000000000-1", "Desk"),
      (answered) => answered.devices[0].alias,
    ],
    [
      "set_wifi_port",
      {
        ...sampleConfig(),
        devices: sampleConfig().devices.map((device) => (device.id === TABLET ? { ...device, port: 5556 } : device)),
        deviceList: { ...sampleConfig().deviceList, revision: 5 },
      },
      () => useDeviceCommandsStore().setWifiPort(TABLET, 5556),
      (answered) => answered.devices[1].port,
    ],
    [
      "set_scrcpy_dir",
      { ...sampleConfig(), scrcpyDir: "/opt/scrcpy" },
      (config) => config.setScrcpyDir("/opt/scrcpy"),
      (answered) => answered.scrcpyDir,
    ],
  ];
  const withOutcomes = slowCommands.flatMap(([command, answer, send, changed]) =>
    (["succeeds", "fails"] as const).map((outcome) => [command, outcome, answer, send, changed] as const),
  );

  it.each(withOutcomes)(
    "a %s answer that arrives while the theme's save is out keeps the theme when the save %s",
    async (command, outcome, answer, send, changed) => {
      vi.useFakeTimers();
      const { host } = createTestFrame();
      const config = useConfigStore();
      await config.load();
      host.answer(command, ok(answer));
      host.hold(command);
      host.hold("save_config");
      const sent = send(config);
      config.edit((draft) => {
        draft.ui.theme = "dark";
      });
      await vi.advanceTimersByTimeAsync(400);
      expect(savedConfigs(host).map((saved) => saved.ui.theme)).toEqual(["dark"]);

      host.release((call) => call.command === command);
      await sent;
      expect(config.config?.ui.theme).toBe("dark");
      expect(changed(config.config!)).toEqual(changed(answer));

      host.unhold("save_config");
      host.release((call) => call.command === "save_config", outcome === "succeeds" ? ok(null) : fail("disk full"));
      await settle();
      config.edit((draft) => {
        draft.ui.accent = "#e74c3c";
      });
      await vi.advanceTimersByTimeAsync(400);
      expect(savedConfigs(host).at(-1)?.ui).toMatchObject({ theme: "dark", accent: "#e74c3c" });
      expect(changed(savedConfigs(host).at(-1)!)).toEqual(changed(answer));
      expect(config.config?.ui.theme).toBe("dark");
    },
  );

  it("with two saves out, the first one's answer confirms only its own edits", async () => {
    vi.useFakeTimers();
    const { host } = createTestFrame();
    const config = useConfigStore();
    await config.load();
    host.hold("save_config");
    config.edit((draft) => {
      draft.ui.theme = "dark";
    });
    await vi.advanceTimersByTimeAsync(400);
    config.edit((draft) => {
      draft.tray.closeToTray = true;
    });
    await vi.advanceTimersByTimeAsync(400);
    const [first, second] = host.held();
    host.release(first.index, ok(null));
    await settle();
    // Built before either save: the first save's theme is the core's now, the second's tray not yet.
    host.answer("rename_device", ok(renamed(5)));
    await useDeviceCommandsStore().renameDevice("dev-1741000000000-1", "Desk");
    expect(config.config?.tray.closeToTray).toBe(true);
    expect(config.config?.devices[0].alias).toBe("Desk");
    host.release(second.index, ok(null));
    await settle();
    // Everything is saved now: an answer is taken whole again.
    host.answer("rename_device", ok({ ...renamed(6), ui: { ...sampleConfig().ui, theme: "light" } }));
    await useDeviceCommandsStore().renameDevice("dev-1741000000000-1", "Desk 2");
    expect(config.config?.ui.theme).toBe("light");
  });

  it("ignores an answer that is no configuration", async () => {
    createTestFrame();
    const config = useConfigStore();
    await config.load();
    const before = config.config;
    config.merge("garbage" as unknown as AppConfig);
    expect(config.config).toBe(before);
  });
});
