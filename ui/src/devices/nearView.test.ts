// The observer's root and margin decide which cards are near; jsdom has no observer, so a recording
// stand-in plays it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RecordingObserver } from "../testing/recordingObserver";
import { clippingBox, nearWatcher } from "./nearView";

// The frame's shape: a page section that scrolls, the page, and the list of cards in it.
function frame(): { section: HTMLElement; cards: HTMLElement[] } {
  document.body.innerHTML = `
    <div class="app" style="overflow: hidden">
      <main class="content">
        <section style="overflow-x: hidden; overflow-y: auto">
          <div class="page"><ul><li id="a"></li><li id="b"></li></ul></div>
        </section>
      </main>
    </div>`;
  return { section: document.querySelector("section")!, cards: [...document.querySelectorAll("li")] };
}

beforeEach(() => {
  RecordingObserver.made = [];
  vi.stubGlobal("IntersectionObserver", RecordingObserver);
});

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

describe("cards near the view", () => {
  it("the root is the section that scrolls the list, so the margin widens what clips the cards", () => {
    const { section, cards } = frame();
    expect(clippingBox(cards[0])).toBe(section);
    nearWatcher(clippingBox(cards[0]));
    expect(RecordingObserver.made[0].options).toEqual({ root: section, rootMargin: "800px 0px" });
  });

  it("a list that nothing below the document clips is watched against the viewport", () => {
    document.body.innerHTML = `<div><ul><li></li></ul></div>`;
    expect(clippingBox(document.querySelector("li")!)).toBeNull();
  });

  it("passes each card's reports on, ignores those of a hidden page, and stops", () => {
    const { section, cards } = frame();
    const watcher = nearWatcher(section);
    const observer = RecordingObserver.made[0];
    const heard: [string, boolean][] = [];
    const stopA = watcher.watch(cards[0], (near) => heard.push(["a", near]));
    watcher.watch(cards[1], (near) => heard.push(["b", near]));
    expect([...observer.observed]).toEqual(cards);

    observer.report(cards[0], true);
    observer.report(cards[1], false);
    // The page was hidden: its root has no size, and the cards keep what they were.
    observer.report(cards[0], false, 0);
    expect(heard).toEqual([
      ["a", true],
      ["b", false],
    ]);

    stopA();
    expect([...observer.observed]).toEqual([cards[1]]);
    observer.report(cards[0], false);
    expect(heard).toHaveLength(2);
    watcher.stop();
    expect(observer.disconnected).toBe(true);
  });

  it("without an observer every card counts as near", () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    const heard: boolean[] = [];
    nearWatcher(null).watch(document.body, (near) => heard.push(near));
    expect(heard).toEqual([true]);
  });
});
