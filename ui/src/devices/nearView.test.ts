// The scrolling box's place, widened by the margin, decides which cards are near; jsdom lays nothing
// out, so the tests give the boxes and run the frames.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Frames, placeBox } from "../testing/layoutBoxes";
import { NEAR_MARGIN, clippingBox, nearWatcher } from "./nearView";

// The frame's shape: a page section that scrolls, the page, and the list of cards in it.
function frame(count = 2): { section: HTMLElement; list: HTMLElement; cards: HTMLElement[] } {
  const items = Array.from({ length: count }, (_, index) => `<li id="c${index}"></li>`).join("");
  document.body.innerHTML = `
    <div class="app" style="overflow: hidden">
      <main class="content">
        <section style="overflow-x: hidden; overflow-y: auto">
          <div class="page"><ul>${items}</ul></div>
        </section>
      </main>
    </div>`;
  return { section: document.querySelector("section")!, list: document.querySelector("ul")!, cards: [...document.querySelectorAll("li")] };
}

// The section at 100..700; the cards one above the other from `start`, each 100 high.
function lay(section: HTMLElement, cards: HTMLElement[], start: number): void {
  placeBox(section, 100, 600);
  cards.forEach((card, index) => placeBox(card, start + index * 100, 100));
}

let frames: Frames;

beforeEach(() => {
  frames = new Frames().install();
});

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

describe("cards near the view", () => {
  it("the root is the section that scrolls the list, and the margin widens it on both sides", () => {
    const { section, cards } = frame(40);
    expect(clippingBox(cards[0])).toBe(section);
    // The widened section reaches from -700 to 1500; the cards start at -900.
    lay(section, cards, 100 - NEAR_MARGIN - 200);
    const watcher = nearWatcher(section);
    const near: Record<string, boolean> = {};
    for (const card of cards) watcher.watch(card, (value) => (near[card.id] = value));
    frames.run();
    // c0 ends at -800; c1 ends at -700, touching the widened top; c24 starts at 1500, touching its bottom.
    expect([near.c0, near.c1, near.c2, near.c24, near.c25, near.c39]).toEqual([false, true, true, true, false, false]);
  });

  it("a list that nothing below the document clips is watched against the viewport", () => {
    document.body.innerHTML = `<div><ul><li></li></ul></div>`;
    const card = document.querySelector("li")!;
    expect(clippingBox(card)).toBeNull();
    placeBox(card, innerHeight + NEAR_MARGIN - 1, 50);
    const heard: boolean[] = [];
    nearWatcher(null).watch(card, (near) => heard.push(near));
    frames.run();
    placeBox(card, innerHeight + NEAR_MARGIN + 1, 50);
    window.dispatchEvent(new Event("scroll"));
    frames.run();
    expect(heard).toEqual([true, false]);
  });

  it("measures again on a scroll, in one frame however many scrolls, and passes on changes only", () => {
    const { section, cards } = frame(30);
    lay(section, cards, 100);
    const watcher = nearWatcher(section);
    const heard: [string, boolean][] = [];
    for (const card of cards) watcher.watch(card, (near) => heard.push([card.id, near]));
    expect(frames.pending).toBe(1);
    frames.run();
    expect(heard.filter(([, near]) => near).map(([id]) => id)).toEqual(Array.from({ length: 15 }, (_, index) => `c${index}`));

    // Scrolled down by 1,000: the first cards go far, the next ones come near.
    heard.length = 0;
    lay(section, cards, -900);
    section.dispatchEvent(new Event("scroll"));
    section.dispatchEvent(new Event("scroll"));
    expect(frames.pending).toBe(1);
    frames.run();
    expect(heard).toEqual([
      ["c0", false],
      ["c15", true],
      ["c16", true],
      ["c17", true],
      ["c18", true],
      ["c19", true],
      ["c20", true],
      ["c21", true],
      ["c22", true],
      ["c23", true],
      ["c24", true],
    ]);

    // Nothing moved: nothing said.
    heard.length = 0;
    section.dispatchEvent(new Event("scroll"));
    frames.run();
    expect(heard).toEqual([]);
  });

  it("keeps what the cards were while the page is hidden, and measures when its list's children change", async () => {
    const { section, list, cards } = frame(3);
    lay(section, cards, 100);
    const watcher = nearWatcher(section);
    const heard: [string, boolean][] = [];
    const stops = cards.map((card) => watcher.watch(card, (near) => heard.push([card.id, near])));
    frames.run();
    expect(heard).toEqual([["c0", true], ["c1", true], ["c2", true]]);

    // The page was hidden: its root has no size, and the cards keep what they were.
    heard.length = 0;
    placeBox(section, 0, 0, 0);
    section.dispatchEvent(new Event("scroll"));
    frames.run();
    expect(heard).toEqual([]);

    // A card is drawn in place of a stand-in: the list's children changed, and the new one is measured.
    placeBox(section, 100, 600);
    stops[1]();
    const drawn = document.createElement("li");
    placeBox(drawn, 200, 100);
    list.replaceChild(drawn, cards[1]);
    watcher.watch(drawn, (near) => heard.push(["drawn", near]));
    await Promise.resolve();
    frames.run();
    expect(heard).toEqual([["drawn", true]]);

    // Stopped: a scroll measures nothing.
    heard.length = 0;
    watcher.stop();
    lay(section, cards, 10_000);
    section.dispatchEvent(new Event("scroll"));
    expect(frames.pending).toBe(0);
    frames.run();
    expect(heard).toEqual([]);
  });
});
