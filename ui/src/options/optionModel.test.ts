// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  builtinOptionDefaults,
  deviceEffectiveOptions,
  effectiveDefaults,
  isOverrideEnabled,
  mergeOptionLayers,
  migrateStoredOptions,
  overrideRefs,
} from "./optionModel";

describe("migrateStoredOptions", () => {
  it("renames and migrates defaults and every override entry once, then marks the migration done", () => {
    const stored = {
      schemaVersion: 1,
      defaults: { control: { clipboard: false, keyboard: "uhid" }, window: { aspectLock: true } },
      overrides: {
        d1: { enabled: true, values: { control: { mouse: "uhid", gamepad: "uhid" } } },
        d2: { enabled: false, values: { advanced: { cleanup: false } } },
      },
      migrations: { other: 1 },
    };
    const before = JSON.stringify(stored);
    const { config, changed } = migrateStoredOptions(stored);
    expect(changed).toBe(true);
    expect(config).toEqual({
      schemaVersion: 1,
      defaults: { control: { keyboard: "sdk", clipboardOff: true }, window: { aspectLockOff: false } },
      overrides: {
        d1: { enabled: true, values: { control: { mouse: "sdk", gamepad: "disabled" } } },
        d2: { enabled: false, values: { advanced: { cleanupOff: true } } },
      },
      migrations: { other: 1, inputModeDefaults: true },
    });
    expect(JSON.stringify(stored)).toBe(before);
    // A second load finds nothing to do, and a uhid chosen since then stays.
    const again = migrateStoredOptions({ ...config, defaults: { control: { keyboard: "uhid" } } });
    expect(again.changed).toBe(false);
    expect(again.config.defaults).toEqual({ control: { keyboard: "uhid" } });
  });

  it("still renames once the input-mode migration is marked done", () => {
    const { config, changed } = migrateStoredOptions({
      defaults: { control: { clipboard: "no", keyboard: "uhid" } },
      overrides: {},
      migrations: { inputModeDefaults: true },
    });
    expect(changed).toBe(true);
    expect(config.defaults).toEqual({ control: { keyboard: "uhid", clipboardOff: false } });
    expect(config.migrations).toEqual({ inputModeDefaults: true });
  });

  it("counts only setting the mark as a change when nothing else moves", () => {
    const { config, changed } = migrateStoredOptions({ defaults: {}, overrides: {}, migrations: { inputModeDefaults: "true" } });
    expect(changed).toBe(true);
    expect(config.migrations).toEqual({ inputModeDefaults: true });
  });

  it("carries what it cannot read unchanged", () => {
    const stored = {
      defaults: null,
      overrides: { d1: "broken", d2: { enabled: true }, d3: { enabled: true, values: [{ control: { keyboard: "uhid" } }] } },
      migrations: [1],
    };
    const { config } = migrateStoredOptions(stored);
    expect(config.defaults).toBeNull();
    expect(config.overrides).toEqual(stored.overrides);
    expect(config.migrations).toEqual({ inputModeDefaults: true });
    expect(migrateStoredOptions({ overrides: 5, migrations: { inputModeDefaults: true } })).toEqual({
      config: { overrides: 5, migrations: { inputModeDefaults: true } },
      changed: false,
    });
  });

  it("keeps a group or device named __proto__ as data", () => {
    const stored = JSON.parse(
      '{"defaults": {"__proto__": {"clipboard": false}}, "overrides": {"__proto__": {"enabled": true, "values": {"control": {"clipboard": false}}}}, "migrations": {"inputModeDefaults": true}}',
    );
    const { config } = migrateStoredOptions(stored);
    expect(JSON.stringify(config)).toBe(
      '{"defaults":{"__proto__":{"clipboard":false}},"overrides":{"__proto__":{"enabled":true,"values":{"control":{"clipboardOff":true}}}},"migrations":{"inputModeDefaults":true}}',
    );
    expect(Object.getPrototypeOf(config.overrides)).toBe(Object.prototype);
  });
});

describe("layering", () => {
  it("merges layers in turn, group by group, copying every value", () => {
    const list = ["lalt"];
    const merged = mergeOptionLayers(
      { video: { bitrate: 8, maxFps: 60 }, audio: { audioOff: true } },
      { video: { maxFps: 30 }, control: { shortMod: list } },
      { video: { maxFps: 20 }, audio: "off" },
    );
    expect(merged).toEqual({ video: { bitrate: 8, maxFps: 20 }, audio: { audioOff: true }, control: { shortMod: ["lalt"] } });
    (merged.control as { shortMod: string[] }).shortMod.push("rctrl");
    expect(list).toEqual(["lalt"]);
  });

  it("keeps keys named __proto__ as data without touching prototypes", () => {
    const layer = JSON.parse('{"__proto__": {"polluted": true}, "video": {"__proto__": {"x": 1}, "bitrate": 8}}');
    const merged = mergeOptionLayers(builtinOptionDefaults(), layer);
    expect(JSON.stringify(merged)).toContain('"__proto__":{"polluted":true}');
    expect(Object.getPrototypeOf(merged)).toBe(Object.prototype);
    expect(Object.getPrototypeOf(merged.video)).toBe(Object.prototype);
    expect((merged.video as Record<string, unknown>).bitrate).toBe(8);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("gives the built-in defaults when the configured defaults are absent, empty or not an object", () => {
    for (const defaults of [undefined, null, {}, [], "video", 5]) {
      expect(effectiveDefaults({ defaults })).toEqual(builtinOptionDefaults());
    }
  });

  it("lays an enabled override over the effective defaults and changes no other key", () => {
    const config = {
      defaults: { video: { bitrate: 8 } },
      overrides: { d1: { enabled: true, values: { video: { maxFps: 30 } } }, d2: { enabled: false, values: { video: { maxFps: 30 } } } },
    };
    const video = { ...(builtinOptionDefaults().video as object), bitrate: 8 };
    expect(deviceEffectiveOptions(config, "d1").video).toEqual({ ...video, maxFps: 30 });
    expect(deviceEffectiveOptions(config, "d2").video).toEqual(video);
    expect(deviceEffectiveOptions(config, "d3").video).toEqual(video);
  });
});

describe("override entries", () => {
  it.each([
    [{ enabled: true }, true],
    [{}, true],
    [{ enabled: "false" }, true],
    [{ enabled: null }, true],
    [{ enabled: false }, false],
    [null, false],
    ["entry", false],
    [[{ enabled: true }], false],
  ])("%j counts as enabled: %s", (entry, enabled) => {
    expect(isOverrideEnabled(entry)).toBe(enabled);
  });

  it.each([
    [{ enabled: true, values: { window: { fullscreen: true } } }, ["window.fullscreen"]],
    [{ values: { video: { maxFps: 30, future: null }, extra: { a: 1 } } }, ["video.maxFps", "video.future", "extra.a"]],
    [{ enabled: true, values: { video: ["maxFps"], window: { fullscreen: true } } }, ["window.fullscreen"]],
    [{ enabled: true, values: { video: {} } }, []],
    [{ enabled: false, values: { window: { fullscreen: true } } }, []],
    [{ enabled: true, values: [{ window: { fullscreen: true } }] }, []],
    [{ enabled: true }, []],
  ])("%j sets %j", (entry, refs) => {
    expect([...overrideRefs(entry)]).toEqual(refs);
  });
});
