// @vitest-environment node
import { describe, expect, it } from "vitest";
import { editDeviceValue, editGroupValue, groupWorkingCopy, setDeviceParamsEnabled, type OptionDraft } from "./edits";
import { cloneJson } from "./json";
import { builtinOptionDefaults, overrideRefs } from "./optionModel";
import { validateOptions } from "./validate";

const builtin = builtinOptionDefaults() as Record<string, Record<string, unknown>>;

describe("an edit on a group page", () => {
  it.each(["source", "video", "audio", "control", "record", "window", "apps", "advanced"])(
    "writes every key of %s with its effective value on the first edit",
    (group) => {
      const draft: OptionDraft = { defaults: { [group]: { custom: "kept" }, other: { a: 1 } } };
      const key = Object.keys(builtin[group]!)[0]!;
      editGroupValue(draft, group, key, "edited");
      expect(draft.defaults).toEqual({ [group]: { ...builtin[group], custom: "kept", [key]: "edited" }, other: { a: 1 } });
    },
  );

  it("keeps configured values of the group and leaves other groups as stored, even malformed ones", () => {
    const draft: OptionDraft = {
      defaults: { video: { maxFps: 60, crop: "bad" }, audio: { audioOff: false }, window: "junk", control: [1] },
      overrides: { d1: { enabled: true, values: {} } },
    };
    const overridesBefore = cloneJson(draft.overrides);
    editGroupValue(draft, "video", "bitrate", 8);
    const defaults = draft.defaults as Record<string, unknown>;
    expect(defaults.video).toEqual({ ...builtin.video, maxFps: 60, crop: "bad", bitrate: 8 });
    expect(defaults.audio).toEqual({ audioOff: false });
    expect(defaults.window).toBe("junk");
    expect(defaults.control).toEqual([1]);
    expect(draft.overrides).toEqual(overridesBefore);

    // The next edit starts from what the first wrote.
    editGroupValue(draft, "video", "maxSize", 1024);
    expect(defaults.video).toEqual({ ...builtin.video, maxFps: 60, crop: "bad", bitrate: 8, maxSize: 1024 });
  });

  it.each([null, undefined, "text", [], 3])("starts configured defaults of %j afresh", (stored) => {
    const draft: OptionDraft = { defaults: stored };
    editGroupValue(draft, "window", "fullscreen", true);
    expect(draft.defaults).toEqual({ window: { ...builtin.window, fullscreen: true } });
  });

  it("replaces a configured group that is no object by the working copy", () => {
    const draft: OptionDraft = { defaults: { record: ["x"] } };
    expect(groupWorkingCopy(draft, "record")).toEqual(builtin.record);
    editGroupValue(draft, "record", "recordOn", true);
    expect((draft.defaults as Record<string, unknown>).record).toEqual({ ...builtin.record, recordOn: true });
  });

  it("stores a copy of a list, so later changes to the edited list do not reach the store", () => {
    const draft: OptionDraft = { defaults: {} };
    const mods = ["lalt"];
    editGroupValue(draft, "control", "shortMod", mods);
    mods.push("rctrl");
    expect((draft.defaults as Record<string, Record<string, unknown>>).control!.shortMod).toEqual(["lalt"]);
  });
});

describe("values that pages store", () => {
  it("keeps a cleared number as a blank that is valid, and 0 for cameraFps as below its bound", () => {
    const draft: OptionDraft = { defaults: { source: { cameraFps: 30 } } };
    editGroupValue(draft, "source", "cameraFps", "");
    expect((draft.defaults as Record<string, Record<string, unknown>>).source!.cameraFps).toBe("");
    expect(validateOptions(draft.defaults)).toEqual({});
    editGroupValue(draft, "source", "cameraFps", 0);
    expect(validateOptions(draft.defaults)).toEqual({
      "source.cameraFps": { code: "validation.min", params: { min: 1 }, ref: "source.cameraFps" },
    });
  });
});

describe("an edit in the device parameters dialog", () => {
  it("creates an enabled entry with that one value for a device without one", () => {
    const draft: OptionDraft = { defaults: { video: { maxFps: 60 } }, overrides: { other: { enabled: false, values: { a: { b: 1 } } } } };
    editDeviceValue(draft, "d1", "video", "maxFps", 30);
    expect(draft.overrides).toEqual({
      other: { enabled: false, values: { a: { b: 1 } } },
      d1: { enabled: true, values: { video: { maxFps: 30 } } },
    });
    // The configured defaults are not the dialog's to change.
    expect(draft.defaults).toEqual({ video: { maxFps: 60 } });
  });

  it.each([null, undefined, [], "x"])("creates the overrides map when it is %j", (stored) => {
    const draft: OptionDraft = { overrides: stored };
    editDeviceValue(draft, "d1", "window", "fullscreen", true);
    expect(draft.overrides).toEqual({ d1: { enabled: true, values: { window: { fullscreen: true } } } });
  });

  it.each<[string, unknown, unknown]>([
    ["a disabled entry stays disabled", { enabled: false, values: { video: { maxSize: 800 } } }, false],
    ["an enabled entry stays enabled", { enabled: true, values: { video: { maxSize: 800 } } }, true],
  ])("keeps enabled: %s and copies the other values", (_name, stored, enabled) => {
    const draft: OptionDraft = { overrides: { d1: stored } };
    editDeviceValue(draft, "d1", "video", "crop", "1:1:0:0");
    editDeviceValue(draft, "d1", "apps", "startApp", "org.example");
    expect(draft.overrides).toEqual({
      d1: { enabled, values: { video: { maxSize: 800, crop: "1:1:0:0" }, apps: { startApp: "org.example" } } },
    });
  });

  it("keeps an entry without enabled without it, and the entry's other fields", () => {
    const draft: OptionDraft = { overrides: { d1: { values: { video: { maxSize: 800 } }, note: "kept" } } };
    editDeviceValue(draft, "d1", "video", "maxSize", 1024);
    expect(draft.overrides).toEqual({ d1: { values: { video: { maxSize: 1024 } }, note: "kept" } });
  });

  it("puts a value into a group or values that are no object by starting them afresh", () => {
    const draft: OptionDraft = { overrides: { d1: { enabled: true, values: { video: [1, 2], window: { fullscreen: true } } }, d2: { enabled: true, values: null } } };
    editDeviceValue(draft, "d1", "video", "maxFps", 30);
    editDeviceValue(draft, "d2", "video", "maxFps", 30);
    expect(draft.overrides).toEqual({
      d1: { enabled: true, values: { video: { maxFps: 30 }, window: { fullscreen: true } } },
      d2: { enabled: true, values: { video: { maxFps: 30 } } },
    });
  });

  it("keeps device ids and keys such as __proto__ as data", () => {
    const draft: OptionDraft = { overrides: JSON.parse('{"__proto__": {"enabled": false, "values": {}}}') };
    editDeviceValue(draft, "__proto__", "video", "__proto__", 5);
    const overrides = draft.overrides as Record<string, unknown>;
    expect(Object.getPrototypeOf(overrides)).toBe(Object.prototype);
    expect(JSON.stringify(overrides)).toBe('{"__proto__":{"enabled":false,"values":{"video":{"__proto__":5}}}}');
  });

  it("switches an entry on and off keeping its values, and makes an entry with empty values for a new device", () => {
    const draft: OptionDraft = { overrides: { d1: { enabled: true, values: { window: { fullscreen: true } } }, d2: { enabled: true } } };
    setDeviceParamsEnabled(draft, "d1", false);
    setDeviceParamsEnabled(draft, "d2", false);
    setDeviceParamsEnabled(draft, "d3", false);
    setDeviceParamsEnabled(draft, "d4", true);
    expect(draft.overrides).toEqual({
      d1: { enabled: false, values: { window: { fullscreen: true } } },
      d2: { enabled: false, values: {} },
      d3: { enabled: false, values: {} },
      d4: { enabled: true, values: {} },
    });
    setDeviceParamsEnabled(draft, "d1", true);
    expect(overrideRefs((draft.overrides as Record<string, unknown>).d1)).toEqual(new Set(["window.fullscreen"]));
  });

  it("never removes a value, whatever the sequence of edits and switches", () => {
    const steps: Array<(draft: OptionDraft) => void> = [
      (d) => editDeviceValue(d, "d1", "video", "maxSize", 800),
      (d) => setDeviceParamsEnabled(d, "d1", false),
      (d) => editDeviceValue(d, "d1", "window", "windowTitle", ""),
      (d) => editDeviceValue(d, "d1", "video", "maxSize", ""),
      (d) => setDeviceParamsEnabled(d, "d1", true),
      (d) => editDeviceValue(d, "d1", "record", "recordPath", null),
      (d) => setDeviceParamsEnabled(d, "d1", false),
      (d) => editDeviceValue(d, "d2", "audio", "audioOff", false),
    ];
    const draft: OptionDraft = { overrides: {} };
    const seen = new Set<string>();
    for (const step of steps) {
      step(draft);
      const overrides = draft.overrides as Record<string, { values: Record<string, Record<string, unknown>> }>;
      const now = new Set(
        Object.entries(overrides).flatMap(([id, entry]) =>
          Object.entries(entry.values).flatMap(([group, keys]) => Object.keys(keys).map((key) => `${id}/${group}.${key}`)),
        ),
      );
      for (const ref of seen) expect(now.has(ref), ref).toBe(true);
      for (const ref of now) seen.add(ref);
    }
    expect(seen.size).toBe(4);
  });
});
