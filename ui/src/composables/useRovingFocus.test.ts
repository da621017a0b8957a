import { describe, expect, it } from "vitest";
import { effectScope, ref } from "vue";
import { rovingTarget, useRovingFocus } from "./useRovingFocus";

describe("roving focus", () => {
  const none = () => true;
  const skipping = (blocked: number[]) => (index: number) => !blocked.includes(index);

  it.each([
    // key, from, count, usable, Home/End taken, target
    ["ArrowRight", 0, 4, none, false, 1],
    ["ArrowDown", 3, 4, none, false, 0],
    ["ArrowLeft", 0, 4, none, false, 3],
    ["ArrowUp", 2, 4, none, false, 1],
    ["ArrowRight", 0, 4, skipping([1, 2]), false, 3],
    ["ArrowLeft", 0, 4, skipping([3]), false, 2],
    ["ArrowRight", 1, 3, skipping([0, 2]), false, 1], // only itself left: stays
    ["ArrowRight", 0, 3, skipping([0, 1, 2]), false, -1],
    ["Home", 2, 4, none, true, 0],
    ["End", 0, 4, none, true, 3],
    ["Home", 3, 4, skipping([0]), true, 1],
    ["End", 0, 4, skipping([3, 2]), true, 1],
    ["Home", 2, 4, none, false, -1],
    ["End", 0, 4, none, false, -1],
    ["Enter", 0, 4, none, true, -1],
    ["ArrowRight", 0, 0, none, true, -1],
  ] as const)("%s from %i of %i leads to the expected button", (key, from, count, usable, homeEnd, target) => {
    expect(rovingTarget(key, from, count, usable, homeEnd)).toBe(target);
  });

  function keyEvent(key: string): KeyboardEvent {
    return new KeyboardEvent("keydown", { key, cancelable: true });
  }

  it("focuses, then reports the move, and takes over only the row's keys", () => {
    const order: string[] = [];
    const scope = effectScope();
    const keys = scope.run(() =>
      useRovingFocus({
        count: 3,
        homeEnd: true,
        focus: (index) => order.push(`focus ${index}`),
        moved: (index) => order.push(`moved ${index}`),
      }),
    )!;
    const end = keyEvent("End");
    keys.onKey(end, 0);
    expect(end.defaultPrevented).toBe(true);
    const tab = keyEvent("Tab");
    keys.onKey(tab, 2);
    expect(tab.defaultPrevented).toBe(false);
    expect(order).toEqual(["focus 2", "moved 2"]);
    scope.stop();
  });

  it("keeps the tab stop on the active button while it can be used, else on the first usable one", () => {
    const active = ref(2);
    const blocked = ref<number[]>([]);
    const count = ref(4);
    const scope = effectScope();
    const keys = scope.run(() =>
      useRovingFocus({ count, active, usable: (index) => !blocked.value.includes(index), focus: () => {} }),
    )!;
    expect(keys.tabStop.value).toBe(2);
    blocked.value = [2, 0];
    expect(keys.tabStop.value).toBe(1);
    active.value = -1;
    blocked.value = [];
    expect(keys.tabStop.value).toBe(0);
    count.value = 0;
    expect(keys.tabStop.value).toBe(-1);
    scope.stop();
  });
});
