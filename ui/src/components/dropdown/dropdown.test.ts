import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
import DropdownSelect from "./DropdownSelect.vue";
import { dropdownPlacement } from "./dropdownPlacement";
import { TypeAhead, isTypeAheadKey, keyWhenClosed, keyWhenOpen, typeAheadMatch } from "./listKeys";

describe("keys on a closed list", () => {
  it.each([
    ["Enter", 2, 5, { kind: "open", active: 2 }],
    [" ", 2, 5, { kind: "open", active: 2 }],
    ["ArrowDown", 2, 5, { kind: "open", active: 2 }],
    ["ArrowUp", 2, 5, { kind: "open", active: 2 }],
    ["Home", 2, 5, { kind: "open", active: 2 }],
    ["End", 2, 5, { kind: "open", active: 2 }],
    ["Enter", -1, 5, { kind: "open", active: 0 }],
    ["ArrowDown", -1, 5, { kind: "open", active: 0 }],
    ["Home", -1, 5, { kind: "open", active: 0 }],
    ["ArrowUp", -1, 5, { kind: "open", active: 4 }],
    ["End", -1, 5, { kind: "open", active: 4 }],
    ["Enter", -1, 0, { kind: "open", active: -1 }],
    ["Escape", 2, 5, { kind: "none" }],
    ["Tab", 2, 5, { kind: "none" }],
    ["a", 2, 5, { kind: "none" }],
  ])("%j with the value at %i of %i", (key, current, count, expected) => {
    expect(keyWhenClosed(key, current, count)).toEqual(expected);
  });

  // The app sort list: Up and End always start at the last option; the other keys as above.
  it.each([
    ["ArrowUp", 1, 4, { kind: "open", active: 3 }],
    ["End", 1, 4, { kind: "open", active: 3 }],
    ["ArrowUp", -1, 4, { kind: "open", active: 3 }],
    ["ArrowUp", 3, 4, { kind: "open", active: 3 }],
    ["ArrowDown", 1, 4, { kind: "open", active: 1 }],
    ["Enter", 1, 4, { kind: "open", active: 1 }],
    ["Home", 1, 4, { kind: "open", active: 1 }],
    ["End", -1, 0, { kind: "open", active: -1 }],
  ])("%j with the value at %i of %i, Up and End at the last", (key, current, count, expected) => {
    expect(keyWhenClosed(key, current, count, "last")).toEqual(expected);
  });
});

describe("keys on an open list", () => {
  it.each([
    ["ArrowDown", 1, 4, true, { kind: "move", active: 2 }],
    ["ArrowDown", 3, 4, true, { kind: "move", active: 0 }],
    ["ArrowDown", 3, 4, false, { kind: "move", active: 3 }],
    ["ArrowUp", 0, 4, true, { kind: "move", active: 3 }],
    ["ArrowUp", 0, 4, false, { kind: "move", active: 0 }],
    ["ArrowUp", 2, 4, false, { kind: "move", active: 1 }],
    ["ArrowDown", -1, 4, true, { kind: "move", active: 0 }],
    ["ArrowUp", -1, 4, true, { kind: "move", active: 3 }],
    ["Home", 2, 4, true, { kind: "move", active: 0 }],
    ["End", 1, 4, false, { kind: "move", active: 3 }],
    ["Enter", 2, 4, true, { kind: "choose", active: 2 }],
    [" ", 1, 4, true, { kind: "choose", active: 1 }],
    ["Enter", -1, 4, true, { kind: "none" }],
    ["Escape", 1, 4, true, { kind: "close", refocus: true }],
    ["Tab", 1, 4, true, { kind: "close", refocus: false }],
    ["Enter", -1, 0, true, { kind: "close", refocus: true }],
    ["ArrowDown", -1, 0, true, { kind: "none" }],
    ["PageDown", 1, 4, true, { kind: "none" }],
  ])("%j at %i of %i (wrap %s)", (key, active, count, wrap, expected) => {
    expect(keyWhenOpen(key, active, count, wrap)).toEqual(expected);
  });
});

describe("type-ahead", () => {
  const labels = ["Auto", "h264", "h265", "av1", "vp8", "vp9", "Änderung"];

  it.each([
    ["a", -1, 0],
    ["a", 0, 3],
    ["a", 3, 0],
    ["A", 0, 3],
    ["h26", 1, 1],
    ["h265", 1, 2],
    ["v", 4, 5],
    ["vp9", 4, 5],
    ["ä", -1, 6],
    ["x", 2, -1],
    ["", 2, -1],
  ])("%j from %i finds %i", (typed, active, expected) => {
    expect(typeAheadMatch(labels, typed, active)).toBe(expected);
  });

  it("adds letters typed within 700 ms and starts again after", () => {
    let now = 1000;
    const typing = new TypeAhead(() => now);
    expect(typing.push("h")).toBe("h");
    now += 700;
    expect(typing.push("2")).toBe("h2");
    now += 701;
    expect(typing.push("v")).toBe("v");
  });

  it.each([
    [{ key: "a" }, true],
    [{ key: "7" }, true],
    [{ key: "中" }, true],
    [{ key: " " }, false],
    [{ key: "Enter" }, false],
    [{ key: "a", ctrlKey: true }, false],
    [{ key: "a", altKey: true }, false],
    [{ key: "a", isComposing: true }, false],
  ])("%j types: %s", (event, expected) => {
    expect(isTypeAheadKey(event)).toBe(expected);
  });
});

describe("placement of the list", () => {
  const limits = { threshold: 220, minHeight: 76 };
  // A field from 300 to 334 inside a container from 0 to 600: 254 px below and 288 above after the
  // 4 px gap and 8 px margin.
  const room = { fieldTop: 300, fieldBottom: 334, containerTop: 0, containerBottom: 600 };

  it.each([
    ["a short list opens below", room, 150, limits, { up: false, height: 150 }],
    ["a tall list cut to the room below, which reaches the threshold", room, 400, limits, { up: false, height: 254 }],
    [
      "little room below and more above: up",
      { ...room, fieldTop: 500, fieldBottom: 534 },
      300,
      limits,
      { up: true, height: 300 },
    ],
    [
      "room below smaller than the list but at least the threshold: stays down",
      { ...room, fieldTop: 330, fieldBottom: 364 },
      300,
      limits,
      { up: false, height: 224 },
    ],
    [
      "room below short of a small list, room above larger: up",
      { ...room, fieldTop: 520, fieldBottom: 554 },
      60,
      limits,
      { up: true, height: 60 },
    ],
    [
      "no room either way: the larger side, never below the minimum height",
      { fieldTop: 40, fieldBottom: 74, containerTop: 0, containerBottom: 120 },
      300,
      limits,
      { up: false, height: 76 },
    ],
    [
      "the sort selector's 160 px threshold keeps it down where 220 would flip it",
      { ...room, fieldTop: 390, fieldBottom: 424 },
      300,
      { threshold: 160, minHeight: 76 },
      { up: false, height: 164 },
    ],
    [
      "the font picker's 280 px threshold and 140 px floor",
      { fieldTop: 10, fieldBottom: 44, containerTop: 0, containerBottom: 150 },
      500,
      { threshold: 280, minHeight: 140 },
      { up: false, height: 140 },
    ],
  ])("%s", (_name, where, listHeight, limit, expected) => {
    expect(dropdownPlacement(where, listHeight, limit)).toEqual(expected);
  });
});

describe("the drop-down list", () => {
  const options = [
    { value: "", label: "Auto" },
    { value: "h264", label: "h264" },
    { value: "h265", label: "h265" },
    { value: "av1", label: "av1" },
  ];

  let wrapper: ReturnType<typeof mount> | undefined;
  afterEach(() => {
    wrapper?.unmount();
    wrapper = undefined;
    vi.useRealTimers();
  });

  function open(props: Record<string, unknown> = {}) {
    wrapper = mount(DropdownSelect, { props: { options, label: "Codec", ...props }, attachTo: document.body });
    return wrapper;
  }

  const field = () => wrapper!.get("button");
  const activeLabel = () => {
    const id = field().attributes("aria-activedescendant");
    return id ? document.getElementById(id)?.textContent?.trim() : undefined;
  };

  it("shows the chosen option's label, or the value itself when no option has it", async () => {
    open({ modelValue: "h265" });
    const name = () =>
      field()
        .attributes("aria-labelledby")!
        .split(" ")
        .map((id) => document.getElementById(id)!.textContent)
        .join(" ");
    expect(name()).toBe("Codec h265"); // the accessible name holds the visible value
    await wrapper!.setProps({ modelValue: "mpeg2" });
    expect(name()).toBe("Codec mpeg2");
    await wrapper!.setProps({ modelValue: undefined });
    expect(name()).toBe("Codec Auto"); // absent counts as ""
  });

  it("opens on Up at the last option when nothing is chosen, wraps, and chooses with Enter", async () => {
    open({ modelValue: "mpeg2" });
    await field().trigger("keydown", { key: "ArrowUp" });
    expect(field().attributes("aria-expanded")).toBe("true");
    expect(activeLabel()).toBe("av1");
    await field().trigger("keydown", { key: "ArrowDown" });
    expect(activeLabel()).toBe("Auto");
    await field().trigger("keydown", { key: "Enter" });
    expect(wrapper!.emitted("update:modelValue")).toEqual([[""]]);
    expect(field().attributes("aria-expanded")).toBe("false");
  });

  it("opens at the chosen option and tells a repeated choice of it", async () => {
    open({ modelValue: "h264" });
    await field().trigger("keydown", { key: " " });
    expect(activeLabel()).toBe("h264");
    await field().trigger("keydown", { key: " " });
    expect(wrapper!.emitted("choose")).toEqual([["h264"]]);
  });

  it("types ahead: a letter opens the list at the next match, letters within 700 ms add up", async () => {
    vi.useFakeTimers();
    open({ modelValue: "" });
    await field().trigger("keydown", { key: "h" });
    expect(field().attributes("aria-expanded")).toBe("true");
    expect(activeLabel()).toBe("h264");
    vi.advanceTimersByTime(300);
    await field().trigger("keydown", { key: "2" });
    await field().trigger("keydown", { key: "6" });
    await field().trigger("keydown", { key: "5" });
    expect(activeLabel()).toBe("h265");
    vi.advanceTimersByTime(800);
    await field().trigger("keydown", { key: "a" });
    expect(activeLabel()).toBe("av1"); // a new search from h265 on: "Auto" is before it
  });

  it("closes on Escape with focus back on the field, and on Tab without taking focus", async () => {
    open({ modelValue: "h264" });
    (field().element as HTMLButtonElement).focus();
    await field().trigger("keydown", { key: "Enter" });
    await field().trigger("keydown", { key: "Escape" });
    expect(field().attributes("aria-expanded")).toBe("false");
    expect(document.activeElement).toBe(field().element);
    expect(wrapper!.emitted("update:modelValue")).toBeUndefined();
    await field().trigger("keydown", { key: "Enter" });
    await field().trigger("keydown", { key: "Tab" });
    expect(field().attributes("aria-expanded")).toBe("false");
  });

  it("closes on a press outside and on a window resize, but not on a press inside the list", async () => {
    open({ modelValue: "h264" });
    await field().trigger("click");
    await nextTick();
    wrapper!.get("[role=listbox]").element.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    await nextTick();
    expect(field().attributes("aria-expanded")).toBe("true");
    document.body.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    await nextTick();
    expect(field().attributes("aria-expanded")).toBe("false");
    await field().trigger("click");
    window.dispatchEvent(new Event("resize"));
    await nextTick();
    expect(field().attributes("aria-expanded")).toBe("false");
  });

  it("with a search box: focuses it, stops at the ends, and chooses the highlighted font", async () => {
    open({ modelValue: "", wrap: false, searchLabel: "Search fonts", query: "" });
    await field().trigger("click");
    await nextTick();
    await nextTick();
    const search = wrapper!.get("input");
    expect(document.activeElement).toBe(search.element);
    await search.trigger("keydown", { key: "ArrowUp" });
    expect(search.attributes("aria-activedescendant")).toBe(wrapper!.findAll("[role=option]")[0].attributes("id"));
    await search.trigger("keydown", { key: "End" });
    await search.trigger("keydown", { key: "ArrowDown" });
    await search.trigger("keydown", { key: " " }); // typed into the search, not a choice
    expect(wrapper!.emitted("choose")).toBeUndefined();
    await search.trigger("keydown", { key: "Enter" });
    expect(wrapper!.emitted("choose")).toEqual([["av1"]]);
    expect(document.activeElement).toBe(field().element);
  });
});
