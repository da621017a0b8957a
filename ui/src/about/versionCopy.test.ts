import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { effectScope } from "vue";
import { useVersionCopy } from "./versionCopy";

describe("version copy", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function rowsWith(copy: (text: string) => Promise<unknown>) {
    const scope = effectScope();
    const rows = scope.run(() => useVersionCopy({ copy }))!;
    return { rows, scope };
  }

  it("copies, marks the row for 1,400 ms, and a newer copy restarts the mark", async () => {
    const copied: string[] = [];
    const { rows } = rowsWith(async (text) => void copied.push(text));
    await rows.copy("app", "2.7.0");
    expect(rows.copied.value).toBe("app");
    vi.advanceTimersByTime(1000);
    await rows.copy("scrcpy", "5.0.1");
    vi.advanceTimersByTime(1000);
    expect(rows.copied.value).toBe("scrcpy");
    vi.advanceTimersByTime(400);
    expect(rows.copied.value).toBeNull();
    expect(copied).toEqual(["2.7.0", "5.0.1"]);
  });

  it("copies nothing while the version is unread", async () => {
    const copy = vi.fn(async () => {});
    const { rows } = rowsWith(copy);
    await rows.copy("app", null);
    await rows.copy("scrcpy", "");
    expect(copy).not.toHaveBeenCalled();
  });

  it("shows why a copy failed until the next copy", async () => {
    let failing = true;
    const { rows, scope } = rowsWith(async () => {
      if (failing) throw { code: "clipboard.unavailable" };
    });
    await rows.copy("app", "2.7.0");
    expect({ copied: rows.copied.value, error: rows.error.value }).toEqual({ copied: null, error: { code: "clipboard.unavailable" } });
    failing = false;
    await rows.copy("app", "2.7.0");
    expect({ copied: rows.copied.value, error: rows.error.value }).toEqual({ copied: "app", error: null });
    scope.stop();
    expect(vi.getTimerCount()).toBe(0);
  });
});
