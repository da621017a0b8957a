import { describe, expect, it } from "vitest";
import { keyName } from "./keys";

describe("keyName", () => {
  it.each([
    ["Tab", "Tab", "Tab"],
    // Shift+Tab as WebKitGTK reports it.
    ["Unidentified", "Tab", "Tab"],
    ["Unidentified", "F13", "Unidentified"],
    ["Escape", "Escape", "Escape"],
    ["a", "KeyQ", "a"],
  ])("key %s with code %s is %s", (key, code, expected) => {
    expect(keyName({ key, code })).toBe(expected);
  });
});
