// @vitest-environment node
import { describe, expect, it } from "vitest";
import { buildLaunchArgs, commandText, deviceLaunchArgs, deviceLaunchInputs, splitCustomArgs } from "./buildArgs";
import { builtinOptionDefaults, migrateStoredOptions, type OptionConfig } from "./optionModel";
import { cloneJson } from "./json";
import { validateOptions } from "./validate";
import { optionValueText } from "./values";

describe("deviceLaunchArgs", () => {
  it("gives only --no-audio for the built-in defaults", () => {
    for (const config of [{}, { defaults: null, overrides: null }, { defaults: {}, overrides: {} }, { defaults: [], overrides: [] }]) {
      expect(deviceLaunchArgs(config, "d1")).toEqual(["--no-audio"]);
    }
    expect(commandText("emulator-5554", deviceLaunchArgs({}, "d1"))).toBe("scrcpy -s emulator-5554 --no-audio");
  });

  it("reads a bit rate of 0b110 as 6", () => {
    const config = { defaults: { video: { bitrate: "0b110" } }, overrides: {} };
    expect(deviceLaunchInputs(config, "d1").invalid).toEqual({});
    expect(deviceLaunchArgs(config, "d1")).toEqual(["-b 6M", "--no-audio"]);
  });

  it("keeps a window title with a blank as one argument and shows it unquoted", () => {
    const config = { defaults: { window: { windowTitle: "My Phone" } }, overrides: {} };
    const args = deviceLaunchArgs(config, "d1");
    expect(args).toEqual(["--no-audio", "--window-title=My Phone"]);
    expect(commandText("192.168.1.20:5555", args)).toBe("scrcpy -s 192.168.1.20:5555 --no-audio --window-title=My Phone");
  });

  it("counts an override entry without enabled as enabled", () => {
    const config = { defaults: { video: { maxFps: 60 } }, overrides: { d1: { values: { video: { maxFps: 30 } } } } };
    expect([...deviceLaunchInputs(config, "d1").overrideRefs]).toEqual(["video.maxFps"]);
    expect(deviceLaunchArgs(config, "d1")).toEqual(["--max-fps=30", "--no-audio"]);
  });

  it("keeps a disabled entry's values out of the build", () => {
    const config = { overrides: { d1: { enabled: false, values: { window: { fullscreen: true } } } } };
    expect(deviceLaunchInputs(config, "d1").overrideRefs.size).toBe(0);
    expect(deviceLaunchArgs(config, "d1")).toEqual(["--no-audio"]);
  });

  it("takes no override reference from a values group given as a list", () => {
    const config = { overrides: { d1: { enabled: true, values: { video: ["maxFps", 30], window: { fullscreen: true } } } } };
    expect([...deviceLaunchInputs(config, "d1").overrideRefs]).toEqual(["window.fullscreen"]);
  });

  it("lets the device's own flag win over the configured custom arguments", () => {
    const config = {
      defaults: { advanced: { customArgs: "--max-size 1024 --fullscreen" } },
      overrides: { d1: { enabled: true, values: { video: { maxSize: 800 } } } },
    };
    expect(deviceLaunchArgs(config, "d1")).toEqual(["-m 800", "--no-audio", "--fullscreen"]);
    expect(deviceLaunchArgs(config, "d2")).toEqual(["--no-audio", "--max-size", "1024", "--fullscreen"]);
  });

  it("builds from what the store holds after the load-time migration", () => {
    const stored = { defaults: { control: { keyboard: "uhid", clipboard: false } }, overrides: {}, migrations: {} };
    const { config } = migrateStoredOptions(stored);
    expect(deviceLaunchArgs(config, "d1")).toEqual(["--no-audio", "--no-clipboard-autosync"]);
    // A uhid keyboard chosen after the migration stays.
    const edited = { ...config, defaults: { control: { keyboard: "uhid" } } };
    expect(deviceLaunchArgs(edited, "d1")).toEqual(["--no-audio", "--keyboard=uhid"]);
  });

  it("leaves the configuration unchanged", () => {
    const config = {
      defaults: { video: { bitrate: 8 }, control: { shortMod: ["lalt"] }, extra: { deep: [{ a: 1 }] } },
      overrides: { d1: { enabled: true, values: { control: { shortMod: ["rctrl"] }, window: { windowTitle: " x " } } } },
      migrations: {},
    };
    const before = JSON.stringify(config);
    const { options } = deviceLaunchInputs(config, "d1");
    (options.control as Record<string, string[]>).shortMod!.push("lctrl");
    deviceLaunchArgs(config, "d1");
    expect(JSON.stringify(config)).toBe(before);
  });

  it("looks device ids up as own keys only", () => {
    const config = { overrides: { d1: { enabled: true, values: { window: { fullscreen: true } } } } };
    for (const id of ["toString", "constructor", "__proto__", "hasOwnProperty", ""]) {
      expect(deviceLaunchArgs(config, id), id).toEqual(["--no-audio"]);
    }
    const hostile = JSON.parse('{"overrides": {"__proto__": {"enabled": true, "values": {"window": {"fullscreen": true}}}}}');
    expect(deviceLaunchArgs(hostile, "__proto__")).toEqual(["--no-audio", "--fullscreen"]);
    expect(deviceLaunchArgs(hostile, "d1")).toEqual(["--no-audio"]);
  });
});

describe("buildLaunchArgs", () => {
  const options = { ...builtinOptionDefaults(), video: { ...(builtinOptionDefaults().video as object), bitrate: 100, maxFps: 30 } };

  it("takes the invalid references as a set or as the error map of validateOptions", () => {
    const errors = validateOptions(options);
    expect(Object.keys(errors)).toEqual(["video.bitrate"]);
    expect(buildLaunchArgs(options, errors, [])).toEqual(["--max-fps=30", "--no-audio"]);
    expect(buildLaunchArgs(options, new Set(["video.bitrate"]), new Set())).toEqual(["--max-fps=30", "--no-audio"]);
    expect(buildLaunchArgs(options, new Set(), [])).toEqual(["-b 100M", "--max-fps=30", "--no-audio"]);
  });

  it("builds nothing from what is not an options object", () => {
    for (const value of [null, undefined, 5, "video", [1, 2]]) expect(buildLaunchArgs(value, new Set(), [])).toEqual([]);
  });
});

describe("splitCustomArgs", () => {
  it("keeps characters outside the basic plane whole", () => {
    expect(splitCustomArgs("--window-title=😀 '手机 😀'")).toEqual(["--window-title=😀", "手机 😀"]);
  });
});

// Arbitrary stored data through the model and the builder: nothing throws, every argument is one the
// builder makes or a token of the custom arguments, and the inputs stay as they were.
describe("arbitrary option data", () => {
  const starts = [
    "--video-codec=", "--video-encoder=", "--hwdec=", "-b ", "-m ", "--max-fps=", "--crop=", "--angle=", "--render-fit=",
    "--video-buffer=", "--video-source=camera", "--camera-facing=", "--camera-size=", "--camera-fps=", "--camera-zoom=",
    "--camera-torch", "--new-display", "--no-vd-destroy-content", "--flex-display", "--display-id=", "--no-audio",
    "--audio-source=", "--audio-codec=", "--audio-encoder=", "--audio-dup", "--audio-bit-rate=", "--audio-buffer=",
    "--audio-output-buffer=", "--no-control", "--keyboard=", "--no-key-repeat", "--mouse=", "--gamepad=", "--shortcut-mod=",
    "--show-touches", "--turn-screen-off", "--screen-off-timeout=", "--stay-awake", "--keep-active", "--power-off-on-close",
    "--no-clipboard-autosync", "--record=", "--record-format=", "--record-orientation=", "--no-window", "--time-limit=",
    "--pause-on-exit=", "--window-title=", "--window-borderless", "--fullscreen", "--always-on-top",
    "--no-window-aspect-ratio-lock", "--background-color=", "--window-width=", "--window-height=", "--window-x=",
    "--window-y=", "--start-app=", "--verbosity=", "--print-fps", "--no-cleanup", "--port=", "--tunnel-host=",
  ];
  const keys = [
    ...Object.entries(builtinOptionDefaults()).flatMap(([, group]) => Object.keys(group as object)),
    "clipboard", "aspectLock", "cleanup", "__proto__", "toString", "constructor", "valueOf",
  ];
  const groups = [...Object.keys(builtinOptionDefaults()), "__proto__", "extra"];
  const pieces = [
    "", " ", "uhid", "sdk", "camera", "flex", "new", "main", "0x20", "0x+7", "0b1", "0o7", "1e21", "5e-7", "-3", "8.5",
    ".5", "+5", "1920x1080", "/420", "1:1:0:0", "#AbC123", "27183:27199", "--max-size", "--max-size=1024", "-m", "-b",
    "1024", '"', "'", "\u0085", "\ufeff", "\u3000", "\t", "\ud83d\ude00", "手机", "Infinity", "NaN", "--fullscreen", "a b",
  ];

  // A small seeded generator, so a failure names a seed that reproduces it.
  function generator(seed: number) {
    let state = seed >>> 0;
    const next = () => {
      state = (Math.imul(state ^ (state >>> 15), 0x2c1b3c6d) + 0x9e3779b9) >>> 0;
      return state / 2 ** 32;
    };
    const pick = <T,>(list: readonly T[]): T => list[Math.floor(next() * list.length)]!;
    const chance = (oneIn: number) => next() * oneIn < 1;
    const text = () => Array.from({ length: Math.floor(next() * 6) }, () => pick(pieces)).join("");
    const value = (depth: number): unknown => {
      switch (Math.floor(next() * (depth > 0 ? 10 : 7))) {
        case 0: return null;
        case 1: return chance(2);
        case 2: return Math.floor(next() * 70000) - 5;
        case 3: return (next() * 1e5 - 1e3) * (chance(3) ? 1e-9 : 1);
        case 4: return chance(4) ? 1e300 : 18446744073709552000;
        case 5: case 6: return text();
        case 7: case 8: return Array.from({ length: Math.floor(next() * 4) }, () => value(depth - 1));
        default: return object(Math.floor(next() * 3), () => (chance(2) ? pick(keys) : pick(groups)), () => value(depth - 1));
      }
    };
    const object = (size: number, key: () => string, val: () => unknown) => {
      const out: Record<string, unknown> = {};
      for (let i = 0; i < size; i++) Object.defineProperty(out, key(), { value: val(), enumerable: true, writable: true, configurable: true });
      return out;
    };
    const layer = () =>
      chance(20) ? value(3) : object(Math.floor(next() * 10), () => pick(groups), () => (chance(8) ? value(3) : object(Math.floor(next() * 12), () => pick(keys), () => value(4))));
    const config = (): OptionConfig => ({
      defaults: layer(),
      overrides: chance(10) ? value(2) : { [chance(6) ? "other" : "d1"]: chance(5) ? { values: layer() } : { enabled: chance(4) ? value(1) : !chance(4), values: layer() } },
      migrations: chance(5) ? value(2) : { inputModeDefaults: chance(2) ? true : value(1) },
    });
    return { config };
  }

  it("builds only asked-for arguments from 3000 seeded configurations", () => {
    for (let seed = 1; seed <= 3000; seed++) {
      const stored = generator(seed).config();
      const before = JSON.stringify(stored);
      const { config } = migrateStoredOptions(stored);
      const inputs = deviceLaunchInputs(config, "d1");
      const args = buildLaunchArgs(inputs.options, inputs.invalid, inputs.overrideRefs);
      const custom = (inputs.options.advanced as Record<string, unknown>).customArgs;
      const tokens = "advanced.customArgs" in inputs.invalid ? [] : splitCustomArgs(optionValueText(custom));
      for (const arg of args) {
        const known = tokens.includes(arg) || starts.some((start) => arg.startsWith(start));
        if (!known) expect.fail(`seed ${seed}: unasked argument ${JSON.stringify(arg)}`);
      }
      expect(buildLaunchArgs(inputs.options, inputs.invalid, inputs.overrideRefs), `seed ${seed}`).toEqual(args);
      expect(JSON.stringify(stored), `seed ${seed}`).toBe(before);
      expect(JSON.stringify(cloneJson(config)), `seed ${seed}`).toBe(JSON.stringify(config));
    }
    // A hang detector only: the loop takes a few seconds on a busy machine.
  }, 120_000);
});
