import { describe, expect, it } from "vitest";
import { isTextKey, translate, type TextKey } from "./translate";

describe("translate", () => {
  it.each([
    ["en", "Device not found"],
    ["zh", "设备不存在"],
    ["fr", "设备不存在"],
    ["", "设备不存在"],
    ["EN", "设备不存在"],
  ])("picks the dictionary for language %j", (lang, text) => {
    expect(translate("device.notFound", undefined, lang)).toBe(text);
  });

  // A key from outside the type check (a value that crossed a JSON boundary) is shown as itself.
  it.each(["no.such.key", "constructor", "toString", "__proto__", "hasOwnProperty", ""])(
    "shows a missing key %j as itself in either language",
    (text) => {
      const key = text as TextKey;
      expect(translate(key, undefined, "en")).toBe(key);
      expect(translate(key, undefined, "zh")).toBe(key);
      expect(translate(key, { count: 2 }, "zh")).toBe(key);
    },
  );

  it.each<[string, boolean]>([
    ["device.notFound", true],
    ["settings.sessions.noOutput", true],
    ["device", false],
    ["device.notfound", false],
    ["constructor", false],
    ["__proto__", false],
    ["", false],
  ])("takes %j as a text key: %j", (value, known) => {
    expect(isTextKey(value)).toBe(known);
  });

  it("fills placeholders from the parameters", () => {
    expect(translate("topbar.online", { count: 3 }, "en")).toBe("3 online");
    expect(translate("topbar.online", { count: 3 }, "zh")).toBe("3 在线");
    expect(translate("validation.min", { field: "--camera-fps", min: 1 }, "en")).toBe(
      "--camera-fps must be at least 1",
    );
    expect(translate("device.sort.moved", { alias: "Pixel", index: 2, total: 5 }, "zh")).toBe(
      "Pixel 已移到第 2 位，共 5 位",
    );
  });

  it("returns the text unchanged, braces included, without parameters", () => {
    expect(translate("topbar.online", undefined, "en")).toBe("{count} online");
    expect(translate("topbar.online", null, "zh")).toBe("{count} 在线");
  });

  it("keeps a placeholder whose parameter is absent or undefined, and ignores parameters it does not name", () => {
    expect(translate("validation.min", { field: "--max-fps" }, "en")).toBe("--max-fps must be at least {min}");
    expect(translate("validation.min", { field: "--max-fps", min: undefined }, "en")).toBe(
      "--max-fps must be at least {min}",
    );
    expect(translate("topbar.online", { count: 1, total: 9, alias: "x" }, "en")).toBe("1 online");
    expect(translate("device.relative.minute", { n: 1 }, "en")).toBe("1 minute ago");
  });

  it("does not take placeholder values from the object prototype", () => {
    expect(translate("validation.number", {}, "en")).toBe("{field} must be a number");
    const inherited = Object.create({ field: "inherited" }) as Record<string, unknown>;
    expect(translate("validation.number", inherited, "en")).toBe("{field} must be a number");
  });

  it.each([
    [0, "0"],
    [-3, "-3"],
    [2.5, "2.5"],
    [0.1 + 0.2, "0.30000000000000004"],
    [1e21, "1000000000000000000000"],
    [1.5e22, "15000000000000000000000"],
    [1.5e-7, "0.00000015"],
    [-2e-7, "-0.0000002"],
    [123456789012, "123456789012"],
  ])("writes the number %s in plain decimal", (value, text) => {
    expect(translate("device.relative.minutes", { n: value }, "en")).toBe(`${text} minutes ago`);
  });

  it("puts other values in by their ordinary text form, without reading them as patterns", () => {
    const fill = (reason: unknown) => translate("device.statusUnavailable", { reason }, "en");
    expect(fill(true)).toBe("Device status unavailable: true");
    expect(fill(null)).toBe("Device status unavailable: null");
    expect(fill("$& and $1 and $$")).toBe("Device status unavailable: $& and $1 and $$");
    expect(fill("{reason} {count}")).toBe("Device status unavailable: {reason} {count}");
    expect(fill(["a", "b"])).toBe("Device status unavailable: a,b");
  });

  it("leaves the placeholder when a value has no text form", () => {
    const bare = Object.create(null) as object;
    const throwing = { toString: () => { throw new Error("no text"); } };
    expect(translate("device.statusUnavailable", { reason: bare }, "en")).toBe("Device status unavailable: {reason}");
    expect(translate("device.statusUnavailable", { reason: throwing }, "en")).toBe(
      "Device status unavailable: {reason}",
    );
  });
});
