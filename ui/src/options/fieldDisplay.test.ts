// @vitest-environment node
import { describe, expect, it } from "vitest";
import { translate, type Translate } from "../texts/translate";
import { labelText, optionErrorText, optionErrorTexts, selectLabel } from "./fieldDisplay";
import { findField, type Field } from "./schema";
import { validateOptions } from "./validate";

const en: Translate = (key, params) => translate(key, params, "en");
const zh: Translate = (key, params) => translate(key, params, "zh");

function field(ref: string): Field {
  const found = findField(ref);
  if (!found) throw new Error(ref);
  return found;
}

describe("the select's label", () => {
  it.each<[string, unknown, string]>([
    ["video.videoCodec", "", "Auto"],
    ["video.videoCodec", undefined, "Auto"],
    ["video.videoCodec", null, "Auto"],
    ["video.videoCodec", "h265", "h265"],
    ["video.videoCodec", " h265 ", "h265"],
    ["video.videoCodec", "mpeg2", "mpeg2"],
    ["video.videoCodec", 7, "7"],
    ["record.pauseOnExit", false, "false"],
    ["record.pauseOnExit", "if-error", "if-error"],
    ["source.cameraFacing", "", "Auto"],
    ["audio.audioSource", "mic-voice-communication", "mic-voice-communication"],
  ])("of %s holding %j is %j", (ref, value, shown) => {
    expect(labelText(selectLabel(field(ref), value), en)).toBe(shown);
  });

  it("shows a stored value that is no option as it is, and validation names it", () => {
    const codec = field("video.videoCodec");
    expect(selectLabel(codec, "mpeg2")).toEqual({ text: "mpeg2" });
    const errors = validateOptions({ video: { videoCodec: "mpeg2" } });
    expect(optionErrorTexts(errors, en)).toEqual(["--video-codec is not one of the available options"]);
  });

  it("translates option labels given as keys in the current language", () => {
    expect(labelText(selectLabel(field("video.hwdec"), ""), zh)).toBe(zh("common.auto"));
    expect(labelText(selectLabel(field("video.hwdec"), ""), zh)).not.toBe("common.auto");
  });
});

describe("the text of a validation error", () => {
  it.each<[string, unknown, string]>([
    ["source.cameraFps", 0, "--camera-fps must be at least 1"],
    ["video.bitrate", 65, "--video-bit-rate must be at most 64"],
    ["source.newDisplayDpi", 10, "Virtual display density (DPI) must be at least 72"],
    ["video.crop", "0:1440:0:0", "Width and height in --crop W:H:X:Y must be greater than 0"],
    ["advanced.port", "27200:27183", "--port must be a port or start:end with both ends between 1 and 65535"],
  ])("for %s = %j is %j", (ref, value, text) => {
    const [group, key] = ref.split(".") as [string, string];
    const error = validateOptions({ [group]: { [key]: value } })[ref];
    expect(error).toBeDefined();
    expect(optionErrorText(error!, en)).toBe(text);
  });

  it("names a field by its reference when no field is known, in either language", () => {
    const error = { code: "validation.number" as const, ref: "video.unknownKey" };
    expect(optionErrorText(error, en)).toBe("video.unknownKey must be a number");
    expect(optionErrorText(error, zh)).toContain("video.unknownKey");
  });

  it("keeps the bound's own parameter beside the field", () => {
    const error = { code: "validation.max" as const, params: { max: 9999 }, ref: "source.displayId" };
    expect(optionErrorText(error, en)).toBe("--display-id must be at most 9999");
  });
});
