// @vitest-environment node
import { describe, expect, it } from "vitest";
import { isBlankValue, isOptionSpace, isSwitchOn, optionValueNumber, optionValueText } from "./values";

// Unicode's White_Space property and U+FEFF: what the core counts as white space.
function isCoreSpace(codePoint: number): boolean {
  return (
    (codePoint >= 0x09 && codePoint <= 0x0d) ||
    [0x20, 0x85, 0xa0, 0x1680, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff].includes(codePoint) ||
    (codePoint >= 0x2000 && codePoint <= 0x200a)
  );
}

describe("white space", () => {
  it("is the core's white space without U+0085, in every plane", () => {
    const differing: number[] = [];
    for (let codePoint = 0; codePoint <= 0x10ffff; codePoint++) {
      if (codePoint >= 0xd800 && codePoint <= 0xdfff) continue;
      if (isOptionSpace(String.fromCodePoint(codePoint)) !== isCoreSpace(codePoint)) differing.push(codePoint);
    }
    expect(differing).toEqual([0x85]);
  });

  it("is trimmed from both ends of a text and kept inside it", () => {
    expect(optionValueText("\ufeff\u3000 a \u00a0 b\u2029\t")).toBe("a \u00a0 b");
    expect(optionValueText("\u0085a\u0085")).toBe("\u0085a\u0085");
  });
});

describe("reading values", () => {
  it("never runs or trips over keys of objects from the file", () => {
    const hostile = JSON.parse('{"toString": 1, "valueOf": {"x": 2}, "__proto__": []}');
    expect(optionValueText(hostile)).toBe("[object Object]");
    expect(optionValueText([hostile, 1])).toBe("[object Object],1");
    expect(optionValueNumber(hostile)).toBeNull();
    expect(isBlankValue(hostile)).toBe(false);
  });

  it("turns a switch on only for exactly true", () => {
    for (const value of [true]) expect(isSwitchOn(value)).toBe(true);
    for (const value of ["true", 1, [true], {}, null, undefined, false]) expect(isSwitchOn(value), JSON.stringify(value)).toBe(false);
  });

  it("counts absent, null and texts of white space as blank, and nothing else", () => {
    for (const value of [undefined, null, "", " \t\ufeff\u3000"]) expect(isBlankValue(value), JSON.stringify(value)).toBe(true);
    for (const value of [0, false, [], {}, " x ", "\u0085"]) expect(isBlankValue(value), JSON.stringify(value)).toBe(false);
  });

  it("reads an absent value as the empty text and the number 0", () => {
    expect(optionValueText(undefined)).toBe("");
    expect(optionValueNumber(undefined)).toBe(0);
    expect(optionValueNumber(Number.NaN)).toBeNull();
    expect(optionValueNumber(Number.POSITIVE_INFINITY)).toBeNull();
  });
});
