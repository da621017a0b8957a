import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFlash, type KeyMessage } from "../environment/flash";
import { currentRetention, openLogFolder, retentionChange } from "./logs";

describe("retention", () => {
  it.each([
    ["7d", "7d"],
    ["30d", "30d"],
    ["forever", "forever"],
    [undefined, "7d"],
    ["1y", "7d"],
  ])("%s reads as %s", (stored, current) => {
    expect(currentRetention(stored)).toBe(current);
  });

  it.each<[unknown, "7d" | "30d" | "forever", string | null]>([
    ["7d", "7d", null],
    [undefined, "7d", null],
    ["7d", "30d", "30d"],
    ["forever", "7d", "7d"],
  ])("current %s, chosen %s: writes %s", (current, chosen, written) => {
    expect(retentionChange(current, chosen)).toBe(written);
  });
});

describe("log folder", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    [false, { key: "settings.log.dirOpened", tone: "success" }, []],
    [true, { key: "settings.log.dirFailed", tone: "failure" }, ["打开日志目录失败"]],
  ])("failing %s", async (failing, message, logged) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const flash = createFlash<KeyMessage>();
    await openLogFolder(async () => {
      if (failing) throw "no file manager";
    }, flash.show);
    expect(flash.state.message).toEqual(message);
    expect(errors.mock.calls.map((call) => call[0])).toEqual(logged);
    vi.advanceTimersByTime(2800);
    expect(flash.state.message).toBeNull();
    errors.mockRestore();
  });
});
