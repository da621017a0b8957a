import { describe, expect, it } from "vitest";
import { textsIn } from "../testing/environmentTexts";
import { lastCheckedLine } from "./lastChecked";

const en = textsIn("en");

describe("last checked", () => {
  it.each<[unknown, string]>([
    [null, "Never checked"],
    [Number.NaN, "Never checked"],
    ["2025-03-14", "Never checked"],
    [new Date(2025, 0, 5, 7, 3, 59).getTime(), "Last checked: 2025-01-05 07:03"],
    [new Date(2024, 11, 31, 23, 59).getTime(), "Last checked: 2024-12-31 23:59"],
  ])("%j", (at, line) => {
    expect(lastCheckedLine(at, en.t)).toBe(line);
  });
});
