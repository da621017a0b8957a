import { describe, expect, it } from "vitest";
import { DRAWN_IN_FULL_UP_TO, FIRST_DRAWN, drawsCard, type CardPlace } from "./cardDrawing";

const long = DRAWN_IN_FULL_UP_TO + 1;

describe("which device cards are drawn in full", () => {
  it.each<[string, CardPlace, boolean]>([
    // A short list has no stand-ins, whatever the observer says: every control is in the Tab order.
    ["twelve devices, a card the observer calls far", { index: 11, count: 12, near: false, held: false }, true],
    ["the longest short list, its last card far", { index: DRAWN_IN_FULL_UP_TO - 1, count: DRAWN_IN_FULL_UP_TO, near: false, held: false }, true],
    // A long list follows the observer.
    ["a long list, a card near the view", { index: 500, count: long, near: true, held: false }, true],
    ["a long list, a card far from the view", { index: 3, count: long, near: false, held: false }, false],
    // Until the observer has spoken, the first ones are drawn so the first paint shows them.
    ["a long list, a first card not yet observed", { index: FIRST_DRAWN - 1, count: long, near: undefined, held: false }, true],
    ["a long list, a later card not yet observed", { index: FIRST_DRAWN, count: long, near: undefined, held: false }, false],
    // Focus on its way in, an edit, a grab or a drag keeps a card drawn however far it is.
    ["a long list, a far card that holds the focus", { index: 900, count: long, near: false, held: true }, true],
    ["a long list, a card not yet observed that holds the focus", { index: 900, count: long, near: undefined, held: true }, true],
  ])("%s", (_name, place, drawn) => {
    expect(drawsCard(place)).toBe(drawn);
  });
});
