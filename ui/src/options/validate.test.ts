// @vitest-environment node
import { describe, expect, it } from "vitest";
import { builtinOptionDefaults } from "./optionModel";
import { errorTextInputs, validateOptions, type OptionError } from "./validate";

// The error of one value of one option, or null when it is valid.
function errorOf(ref: string, value: unknown): Omit<OptionError, "ref"> | null {
  const [group, key] = ref.split(".") as [string, string];
  const errors = validateOptions({ [group]: { [key]: value } });
  const error = errors[ref];
  if (!error) return null;
  expect(error.ref).toBe(ref);
  const { ref: _ref, ...rest } = error;
  return rest;
}

describe("validateOptions", () => {
  describe("numbers and ranges", () => {
    const bounds: Array<[string, number, number | null]> = [
      ["source.displayId", 0, 9999],
      ["source.newDisplayDpi", 72, 1000],
      ["source.cameraFps", 1, 240],
      ["source.cameraZoom", 0.1, 10],
      ["video.maxSize", 0, 2560],
      ["video.bitrate", 0, 64],
      ["video.maxFps", 0, 240],
      ["video.videoBuffer", 0, 60000],
      ["audio.audioBitrate", 0, 512],
      ["audio.audioBuffer", 0, 10000],
      ["audio.audioOutBuffer", 0, 10000],
      ["control.screenOffTimeout", 0, 86400],
      ["record.timeLimit", 0, null],
      ["window.windowWidth", 0, 16384],
      ["window.windowHeight", 0, 16384],
      ["window.windowX", 0, 32767],
      ["window.windowY", 0, 32767],
    ];

    it.each(bounds)("%s holds %s..%s", (ref, min, max) => {
      expect(errorOf(ref, min)).toBeNull();
      expect(errorOf(ref, String(min))).toBeNull();
      expect(errorOf(ref, min - 0.01)).toEqual({ code: "validation.min", params: { min } });
      expect(errorOf(ref, ` ${min - 1} `)).toEqual({ code: "validation.min", params: { min } });
      if (max === null) {
        expect(errorOf(ref, 1e300)).toBeNull();
        expect(errorOf(ref, "1e400")).toEqual({ code: "validation.number" });
      } else {
        expect(errorOf(ref, max)).toBeNull();
        expect(errorOf(ref, max + 0.01)).toEqual({ code: "validation.max", params: { max } });
      }
      for (const blank of ["", "  ", "\ufeff", null]) expect(errorOf(ref, blank)).toBeNull();
      for (const notANumber of ["abc", "1,5", "Infinity", true, false, {}, [1, 2]]) {
        expect(errorOf(ref, notANumber), JSON.stringify(notANumber)).toEqual({ code: "validation.number" });
      }
    });

    it("reads number texts the interface's way", () => {
      expect(errorOf("video.bitrate", "0b110")).toBeNull();
      expect(errorOf("video.bitrate", "0o17")).toBeNull();
      expect(errorOf("video.bitrate", "0x41")).toEqual({ code: "validation.max", params: { max: 64 } });
      expect(errorOf("video.bitrate", "0x+10")).toEqual({ code: "validation.number" });
      expect(errorOf("video.bitrate", [8])).toBeNull();
    });
  });

  describe("texts", () => {
    const cases: Array<[string, unknown, string | null]> = [
      ["video.crop", "1224:1440:0:0", null],
      ["video.crop", "  1224:1440:10:10  ", null],
      ["video.crop", "0:1440:0:0", "validation.cropPositive"],
      ["video.crop", "1224:000:0:0", "validation.cropPositive"],
      ["video.crop", "1224:1440", "validation.cropFormat"],
      ["video.crop", "1224:1440:0:0:", "validation.cropFormat"],
      ["video.crop", "-1:1:0:0", "validation.cropFormat"],
      ["video.crop", "a:1:0:0", "validation.cropFormat"],
      ["video.crop", "１:1:0:0", "validation.cropFormat"],
      ["video.crop", 5, "validation.cropFormat"],
      ["video.crop", "99999999999999999999:1:0:0", null],
      ["source.newDisplayRes", "1920x1080", null],
      ["source.newDisplayRes", "1920x1080/420", null],
      ["source.newDisplayRes", "1920X1080", "validation.newDisplayFormat"],
      ["source.newDisplayRes", "1920x1080/", "validation.newDisplayFormat"],
      ["source.newDisplayRes", "/420", "validation.newDisplayFormat"],
      ["source.newDisplayRes", "1920x1080\n/420", "validation.newDisplayFormat"],
      ["source.cameraSize", "1280x720", null],
      ["source.cameraSize", "1280x720/420", "validation.sizeFormat"],
      ["source.cameraSize", "x720", "validation.sizeFormat"],
      ["window.bgColor", "#AbC123", null],
      ["window.bgColor", "#22222G", "validation.hexColor"],
      ["window.bgColor", "#2222222", "validation.hexColor"],
      ["window.bgColor", "red", "validation.hexColor"],
      ["advanced.port", "27183", null],
      ["advanced.port", "1:65535", null],
      ["advanced.port", 27183, null],
      ["advanced.port", "27200:27183", "validation.port"],
      ["advanced.port", "0:10", "validation.port"],
      ["advanced.port", "65536", "validation.port"],
      ["advanced.port", "4294967297", "validation.port"],
      ["advanced.port", ":", "validation.port"],
      ["advanced.port", "1:2:3", "validation.port"],
      ["advanced.port", "27183-27199", "validation.port"],
      ["advanced.tunnelHost", "  localhost  ", null],
      ["advanced.tunnelHost", "local host", "validation.noSpace"],
      ["advanced.tunnelHost", "a\tb", "validation.noSpace"],
      ["advanced.tunnelHost", "a\u3000b", "validation.noSpace"],
      ["advanced.tunnelHost", "a\ufeffb", "validation.noSpace"],
      ["advanced.tunnelHost", "a\u0085b", null],
      ["advanced.customArgs", "\"a b\" 'c'", null],
      ["advanced.customArgs", "--window-title \"My Phone", "validation.quotePair"],
      ["advanced.customArgs", "\"'", "validation.quotePair"],
      ["advanced.customArgs", "it's", "validation.quotePair"],
      ["window.windowTitle", "it's \"", null],
      ["video.videoEncoder", {}, null],
      ["record.recordPath", "/home/me/Videos/session.mp4", null],
      ["record.recordPath", "  /tmp/a b.mkv ", null],
      ["record.recordPath", "D:/Recordings/session.mp4", "validation.absolutePath"],
      ["record.recordPath", "session.mp4", "validation.absolutePath"],
      ["record.recordPath", "~/Videos/session.mp4", "validation.absolutePath"],
      ["record.recordPath", "$HOME/session.mp4", "validation.absolutePath"],
    ];

    it.each(cases)("%s = %j gives %s", (ref, value, code) => {
      expect(errorOf(ref, value)).toEqual(code === null ? null : { code });
    });

    it("counts an empty text as valid for every format", () => {
      for (const ref of ["video.crop", "source.newDisplayRes", "source.cameraSize", "window.bgColor", "advanced.port", "advanced.tunnelHost", "record.recordPath"]) {
        for (const blank of ["", " \u00a0 ", null]) expect(errorOf(ref, blank), `${ref} ${JSON.stringify(blank)}`).toBeNull();
      }
    });
  });

  describe("selects", () => {
    const cases: Array<[string, unknown, boolean]> = [
      ["video.videoCodec", "h265", true],
      ["video.videoCodec", "h266", false],
      ["video.hwdec", "d3d11va", true],
      ["video.renderFit", "stretched", true],
      ["source.cameraFacing", "external", true],
      ["audio.audioSource", "voice-performance", true],
      ["audio.audioCodec", "mp3", false],
      ["control.keyboard", "  uhid  ", true],
      ["control.keyboard", "UHID", false],
      ["control.keyboard", true, false],
      ["control.keyboard", ["sdk"], true],
      ["control.mouse", "aoa", true],
      ["control.gamepad", "sdk", false],
      ["record.recordFormat", "webm", false],
      ["record.pauseOnExit", false, true],
      ["record.pauseOnExit", "if-error", true],
      ["advanced.verbosity", "Info", false],
      ["advanced.verbosity", "", true],
      ["advanced.verbosity", null, true],
    ];

    it.each(cases)("%s = %j valid: %s", (ref, value, valid) => {
      expect(errorOf(ref, value)).toEqual(valid ? null : { code: "validation.select" });
    });
  });

  it("never marks toggles, segmented choices and chips", () => {
    for (const [ref, value] of [
      ["audio.audioOff", "yes"],
      ["video.angle", "45"],
      ["source.videoSource", 5],
      ["control.shortMod", "lalt"],
      ["control.shortMod", [{}]],
    ] as const) {
      expect(errorOf(ref, value), ref).toBeNull();
    }
  });

  it("gives the errors in page order, skipping absent keys and groups that are not objects", () => {
    const errors = validateOptions({
      advanced: { port: "0" },
      video: { bitrate: 65, crop: "1:2", future: "x" },
      audio: ["audioBitrate", 999],
      window: null,
      source: { cameraFps: 0 },
      extra: { bitrate: 65 },
    });
    expect(Object.keys(errors)).toEqual(["source.cameraFps", "video.bitrate", "video.crop", "advanced.port"]);
    expect(errors["source.cameraFps"]).toEqual({ code: "validation.min", params: { min: 1 }, ref: "source.cameraFps" });
  });

  it("finds nothing in the built-in defaults and nothing in what is not an options object", () => {
    expect(validateOptions(builtinOptionDefaults())).toEqual({});
    for (const options of [null, undefined, [], "video", 5, [{ video: { bitrate: 65 } }]]) {
      expect(validateOptions(options)).toEqual({});
    }
  });

  it("reads only a group's own keys", () => {
    const video = Object.create({ bitrate: 65 }) as Record<string, unknown>;
    expect(validateOptions({ video })).toEqual({});
    expect(validateOptions(JSON.parse('{"__proto__": {"bitrate": 65}, "video": {"toString": 1}}'))).toEqual({});
  });
});

describe("errorTextInputs", () => {
  it("names the field by its flag, its label key, or its reference", () => {
    expect(errorTextInputs({ code: "validation.max", params: { max: 64 }, ref: "video.bitrate" })).toEqual({
      code: "validation.max",
      field: { text: "--video-bit-rate" },
      params: { max: 64 },
    });
    expect(errorTextInputs({ code: "validation.min", params: { min: 72 }, ref: "source.newDisplayDpi" })).toEqual({
      code: "validation.min",
      field: { key: "param.source.newDisplayDpi.label" },
      params: { min: 72 },
    });
    expect(errorTextInputs({ code: "validation.select", ref: "extra.thing" })).toEqual({
      code: "validation.select",
      field: { text: "extra.thing" },
      params: {},
    });
  });
});
