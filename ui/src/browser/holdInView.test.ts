import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { holdInView } from "./holdInView";

// jsdom has no ResizeObserver and lays nothing out: this one reports when the test says the page's size
// changed, and the page measures as the test sizes it.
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
  reports(): void {
    if (this.observed.length === 0) return;
    const entry = { target: this.observed[0] } as unknown as ResizeObserverEntry;
    this.report([entry], this as unknown as ResizeObserver);
  }
}

describe("holding an element in view", () => {
  let page: HTMLElement;
  const observer = () => FakeResizeObserver.all[FakeResizeObserver.all.length - 1];
  const size = (width: number, height: number) => {
    page.getBoundingClientRect = () => ({ width, height }) as DOMRect;
  };
  // The page takes the size, and the observer says so.
  const sized = (width: number, height: number) => {
    size(width, height);
    observer().reports();
  };

  beforeEach(() => {
    vi.useFakeTimers();
    FakeResizeObserver.all = [];
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
    page = document.createElement("div");
    document.body.append(page);
    size(800, 1482);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    document.body.replaceChildren();
  });

  it.each([
    // The observer's first report finds the size the page had when the hold began.
    ["the same size at the first report", [[800, 1482]], 0],
    ["a change of the page's size", [[800, 1482], [800, 1516]], 1],
    ["each change, not a report of the same size", [[800, 1516], [800, 1516], [640, 1516]], 2],
    // A busy web view grows the page before it draws and first reports: that growth moved it too.
    ["growth before the observer's first report", [[800, 1516], [800, 1516]], 1],
  ] as const)("brings it back after %s", (_, reports, times) => {
    const bringBack = vi.fn();
    const letGo = holdInView(page, bringBack);
    expect(observer().observed).toEqual([page]);
    for (const [width, height] of reports) sized(width, height);
    expect(bringBack).toHaveBeenCalledTimes(times);
    letGo();
  });

  it("brings it back once more at the landing time, and no sooner", () => {
    const bringBack = vi.fn();
    const letGo = holdInView(page, bringBack, { landAfterMs: 800 });
    vi.advanceTimersByTime(799);
    expect(bringBack).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(bringBack).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(bringBack).toHaveBeenCalledTimes(1);
    letGo();
  });

  it.each([
    ["a wheel", () => window.dispatchEvent(new WheelEvent("wheel"))],
    ["a press", () => document.body.dispatchEvent(new Event("pointerdown", { bubbles: true }))],
    ["a key", () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true }))],
    ["a touch", () => document.body.dispatchEvent(new Event("touchstart", { bubbles: true }))],
    ["the holder letting go", null],
  ])("after %s before the landing time, the page stays where the user moved it", (_, takeOver) => {
    const bringBack = vi.fn();
    const removed = vi.spyOn(window, "removeEventListener");
    const letGo = holdInView(page, bringBack, { landAfterMs: 800 });
    sized(800, 1482);
    vi.advanceTimersByTime(300);
    if (takeOver) takeOver();
    else letGo();
    sized(800, 1516);
    vi.advanceTimersByTime(5000);
    expect(bringBack).not.toHaveBeenCalled();
    expect(removed.mock.calls.map(([type]) => type).sort()).toEqual(["keydown", "pointerdown", "touchstart", "wheel"]);
  });
});
