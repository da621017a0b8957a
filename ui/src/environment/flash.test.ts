import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createFlash } from "./flash";

describe("flash message", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("disappears 2,800 ms after the newest message", () => {
    const flash = createFlash<string>();
    flash.show("first");
    vi.advanceTimersByTime(2000);
    flash.show("second");
    vi.advanceTimersByTime(2000);
    expect(flash.state.message).toBe("second");
    vi.advanceTimersByTime(799);
    expect(flash.state.message).toBe("second");
    vi.advanceTimersByTime(1);
    expect(flash.state.message).toBeNull();
  });

  it("stops its timer when disposed", () => {
    const flash = createFlash<string>();
    flash.show("kept");
    flash.dispose();
    vi.advanceTimersByTime(10_000);
    expect(flash.state.message).toBe("kept");
    expect(vi.getTimerCount()).toBe(0);
  });
});
