// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deviceLaunchArgs } from "./buildArgs";
import { deviceParametersOn, deviceParamsView, overrideValueCount } from "./deviceParams";
import { editDeviceValue, setDeviceParamsEnabled, type OptionDraft } from "./edits";
import type { OptionConfig } from "./optionModel";
import type { DeviceFieldGroup } from "./schema";

// Group title -> shown field references.
function shownFields(config: OptionConfig, deviceId = "d1"): Record<string, string[]> {
  return Object.fromEntries(deviceParamsView(config, deviceId).groups.map((view) => [view.group.titleKey, view.fields.map((f) => f.field.ref)]));
}

const allGroups = {
  "device.params.group.video": ["video.maxSize", "video.bitrate", "video.maxFps", "video.crop", "source.displayId"],
  "device.params.group.window": ["window.windowTitle", "window.fullscreen", "control.turnScreenOff", "control.noControl"],
  "device.params.group.record": ["record.recordPath", "audio.audioOff"],
  "device.params.group.apps": ["apps.startApp", "advanced.customArgs"],
};

describe("the fields of the device parameters dialog", () => {
  it("shows the four groups with every field for the built-in defaults", () => {
    expect(shownFields({})).toEqual(allGroups);
    expect(deviceParamsView({}, "d1").groups.map((view) => view.group.wide)).toEqual([false, false, false, true]);
  });

  it.each<[string, OptionConfig]>([
    ["the defaults choose the camera", { defaults: { source: { videoSource: "camera" } } }],
    ["the device's own values choose the camera", { overrides: { d1: { enabled: true, values: { source: { videoSource: "camera" } } } } }],
    ["the defaults choose a new display", { defaults: { source: { displayMode: "new" } } }],
  ])("hides displayId when %s", (_name, config) => {
    expect(shownFields(config)["device.params.group.video"]).toEqual(["video.maxSize", "video.bitrate", "video.maxFps", "video.crop"]);
  });

  it("reads the show conditions from the effective values, so a disabled entry's camera does not count", () => {
    const config = { overrides: { d1: { enabled: false, values: { source: { videoSource: "camera" } } } } };
    expect(shownFields(config)).toEqual(allGroups);
  });

  it("leaves out a group with no shown field", () => {
    const groups: DeviceFieldGroup[] = [
      { titleKey: "device.params.group.video", wide: false, fields: [{ group: "source", key: "displayId" }] },
      { titleKey: "device.params.group.window", wide: false, fields: [{ group: "video", key: "nope" }] },
      { titleKey: "device.params.group.record", wide: false, fields: [{ group: "record", key: "recordPath" }] },
    ];
    const camera = { defaults: { source: { videoSource: "camera" } } };
    expect(deviceParamsView(camera, "d1", groups).groups.map((view) => view.group.titleKey)).toEqual(["device.params.group.record"]);
    expect(deviceParamsView({}, "d1", groups).groups.map((view) => view.group.titleKey)).toEqual(["device.params.group.video", "device.params.group.record"]);
  });

  it("shows the device's own value where it has one, else the effective default, even while switched off", () => {
    const values = { video: { maxSize: 800 }, window: { windowTitle: "" } };
    for (const enabled of [true, false]) {
      const config = { defaults: { video: { maxFps: 60 } }, overrides: { d1: { enabled, values } } };
      const fields = deviceParamsView(config, "d1").groups.flatMap((view) => view.fields);
      const byRef = Object.fromEntries(fields.map((f) => [f.field.ref, [f.value, f.own]]));
      expect(byRef["video.maxSize"]).toEqual([800, true]);
      expect(byRef["video.maxFps"]).toEqual([60, false]);
      expect(byRef["video.bitrate"]).toEqual([0, false]);
      expect(byRef["window.windowTitle"]).toEqual(["", true]);
    }
  });
});

describe("errors in the device parameters dialog", () => {
  it("shows per field the error of the device's own value, and counts in the foot the effective options' errors", () => {
    const config = {
      defaults: { video: { crop: "bad" }, advanced: { port: "0" } },
      overrides: { d1: { enabled: true, values: { video: { maxFps: 999 }, advanced: { customArgs: "'x" }, window: "junk" } } },
    };
    const view = deviceParamsView(config, "d1");
    const errors = Object.fromEntries(view.groups.flatMap((g) => g.fields).map((f) => [f.field.ref, f.error?.code]));
    // The crop error is the defaults', not the device's: the field shows none.
    expect(errors["video.crop"]).toBeUndefined();
    expect(errors["video.maxFps"]).toBe("validation.max");
    expect(errors["advanced.customArgs"]).toBe("validation.quotePair");
    expect(view.invalid.map((error) => error.ref)).toEqual(["video.maxFps", "video.crop", "advanced.customArgs", "advanced.port"]);
    expect(view.args).toEqual(deviceLaunchArgs(config, "d1"));
    expect(view.args).not.toContain("--max-fps=999");
  });

  it("keeps showing a disabled entry's own errors while the foot counts only the defaults'", () => {
    const config = { defaults: { video: { crop: "bad" } }, overrides: { d1: { enabled: false, values: { video: { maxFps: 999 } } } } };
    const view = deviceParamsView(config, "d1");
    const maxFps = view.groups[0]!.fields.find((f) => f.field.key === "maxFps")!;
    expect(maxFps.error?.code).toBe("validation.max");
    expect(view.invalid.map((error) => error.ref)).toEqual(["video.crop"]);
  });
});

describe("the dialog's switch, note and parameters mark", () => {
  it.each<[string, unknown, { enabled: boolean; parametersOn: boolean; disabledNote: boolean; count: number }]>([
    ["no entry", undefined, { enabled: false, parametersOn: false, disabledNote: false, count: 0 }],
    ["an entry that is no object", "x", { enabled: false, parametersOn: false, disabledNote: false, count: 0 }],
    ["enabled with a value", { enabled: true, values: { video: { maxFps: 30 } } }, { enabled: true, parametersOn: true, disabledNote: false, count: 1 }],
    ["enabled without values", { enabled: true, values: {} }, { enabled: true, parametersOn: false, disabledNote: false, count: 0 }],
    ["enabled with an empty group", { enabled: true, values: { video: {} } }, { enabled: true, parametersOn: false, disabledNote: false, count: 0 }],
    ["enabled with a list group", { enabled: true, values: { video: ["maxFps"] } }, { enabled: true, parametersOn: false, disabledNote: false, count: 0 }],
    ["without enabled, with values", { values: { window: { fullscreen: true }, video: { a: 1, b: 2 } } }, { enabled: true, parametersOn: true, disabledNote: false, count: 3 }],
    ["disabled with values", { enabled: false, values: { window: { fullscreen: true } } }, { enabled: false, parametersOn: false, disabledNote: true, count: 1 }],
    ["disabled without values", { enabled: false, values: {} }, { enabled: false, parametersOn: false, disabledNote: false, count: 0 }],
    ["enabled as a text", { enabled: "no", values: { window: { fullscreen: true } } }, { enabled: true, parametersOn: true, disabledNote: false, count: 1 }],
  ])("%s", (_name, entry, expected) => {
    const config = { overrides: entry === undefined ? {} : { d1: entry } };
    const view = deviceParamsView(config, "d1");
    expect({ enabled: view.enabled, parametersOn: view.parametersOn, disabledNote: view.disabledNote, count: overrideValueCount(entry) }).toEqual(expected);
    expect(deviceParametersOn(config, "d1")).toBe(expected.parametersOn);
  });

  it("goes from a first edit to the note and back through the switch", () => {
    const draft: OptionDraft = { defaults: {}, overrides: {} };
    editDeviceValue(draft, "d1", "window", "fullscreen", true);
    expect(deviceParamsView(draft, "d1")).toMatchObject({ enabled: true, parametersOn: true, disabledNote: false });
    expect(deviceParamsView(draft, "d1").args).toEqual(["--no-audio", "--fullscreen"]);

    setDeviceParamsEnabled(draft, "d1", false);
    expect(deviceParamsView(draft, "d1")).toMatchObject({ enabled: false, parametersOn: false, disabledNote: true });
    expect(deviceParamsView(draft, "d1").args).toEqual(["--no-audio"]);

    setDeviceParamsEnabled(draft, "d1", true);
    expect(deviceParamsView(draft, "d1").args).toEqual(["--no-audio", "--fullscreen"]);
  });
});
