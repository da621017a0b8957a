import { describe, expect, it } from "vitest";
import { accentChoice, customAccent } from "./accent";

describe("accent", () => {
  it.each<[unknown, string]>([
    ["#6366f1", "#6366f1"],
    ["#F1C40F", "#f1c40f"],
    ["  #E74C3C ", "#e74c3c"],
    ["#123456", "custom"],
    [undefined, "#6366f1"],
  ])("%j marks %s", (accent, choice) => {
    expect(accentChoice(accent)).toBe(choice);
  });

  it.each<[unknown, string | null]>([
    ["#A1B2C3", "#a1b2c3"],
    [" #a1b2c3\n", "#a1b2c3"],
    ["#abc", null],
    ["a1b2c3", null],
    ["#a1b2c3ff", null],
    ["", null],
    [null, null],
  ])("the picked colour %j writes %j", (picked, written) => {
    expect(customAccent(picked)).toBe(written);
  });

  it("marks a preset, not custom, when the custom colour equals it in another case", () => {
    const written = customAccent("#2ECC71");
    expect(accentChoice(written)).toBe("#2ecc71");
  });
});
