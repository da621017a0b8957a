// jsdom lays nothing out and draws no frames: a test gives elements their boxes and runs the animation
// frames the page asked for.
import { vi } from "vitest";

export function placeBox(element: Element, top: number, height: number, width = 600): void {
  element.getBoundingClientRect = () =>
    ({ top, bottom: top + height, left: 0, right: width, width, height, x: 0, y: top, toJSON: () => ({}) }) as DOMRect;
}

export class Frames {
  private waiting: FrameRequestCallback[] = [];

  // Takes over requestAnimationFrame until the test's globals are restored.
  install(): this {
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => this.waiting.push(callback));
    return this;
  }

  get pending(): number {
    return this.waiting.length;
  }

  run(): void {
    const due = this.waiting;
    this.waiting = [];
    for (const callback of due) callback(0);
  }
}
