import { describe, expect, it, vi } from "vitest";
import { onEnter } from "./enterKey";

describe("a field that acts on Enter", () => {
  it.each([
    { name: "Enter", init: { key: "Enter" }, acts: true },
    { name: "Enter that ends a composition", init: { key: "Enter", isComposing: true }, acts: false },
    { name: "another key", init: { key: "a" }, acts: false },
  ])("$name", ({ init, acts }) => {
    const action = vi.fn();
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    onEnter(action)(event);
    expect(action).toHaveBeenCalledTimes(acts ? 1 : 0);
    expect(event.defaultPrevented).toBe(acts);
  });
});
