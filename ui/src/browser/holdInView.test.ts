import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { holdInView } from "./holdInView";

// jsdom has no ResizeObserver: this one reports what the test says the page's size is.
class FakeResizeObserver {
  static all: FakeResizeObserver[] = [];
  observed: Element[] = [];
  constructor(private readonly report: ResizeObserverCallback) {
    FakeResizeObserver.all.push(this);
  }
  observe(target: Element): void {
    this.observed.push(target);
  }
  disconnect(): void {
    this.observed = [];
  }
  unobserve(): void {}
  sized(width: number, height: number): void {
    if (this.observed.length === 0) return;
    const entry = { target: this.observed[0], contentRect: { width, height } } as unknown as ResizeObserverEntry;
    this.report([entry], this as unknown as ResizeObserver);
  }
}

describe("holding an element in view", () => {
  let page: HTMLElement;
  const observer = () => FakeResizeObserver.all[FakeResizeObserver.all.length - 1];

  beforeEach(() => {
    FakeResizeObserver.all = [];
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
    page = document.createElement("div");
    document.body.append(page);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    document.body.replaceChildren();
  });

  it("brings it back at each change of the page's size, not at the first report or the same size", () => {
    const bringBack = vi.fn();
    const letGo = holdInView(page, bringBack);
    expect(observer().observed).toEqual([page]);
    observer().sized(800, 1482);
    expect(bringBack).not.toHaveBeenCalled();
    observer().sized(800, 1516);
    expect(bringBack).toHaveBeenCalledTimes(1);
    observer().sized(800, 1516);
    observer().sized(640, 1516);
    expect(bringBack).toHaveBeenCalledTimes(2);
    letGo();
  });

  it.each([
    ["a wheel", () => window.dispatchEvent(new WheelEvent("wheel"))],
    ["a press", () => document.body.dispatchEvent(new Event("pointerdown", { bubbles: true }))],
    ["a key", () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true }))],
    ["a touch", () => document.body.dispatchEvent(new Event("touchstart", { bubbles: true }))],
    ["the holder letting go", null],
  ])("after %s the page moves as it will", (_, takeOver) => {
    const bringBack = vi.fn();
    const removed = vi.spyOn(window, "removeEventListener");
    const letGo = holdInView(page, bringBack);
    observer().sized(800, 1482);
    if (takeOver) takeOver();
    else letGo();
    observer().sized(800, 1516);
    expect(bringBack).not.toHaveBeenCalled();
    expect(removed.mock.calls.map(([type]) => type).sort()).toEqual(["keydown", "pointerdown", "touchstart", "wheel"]);
  });
});
