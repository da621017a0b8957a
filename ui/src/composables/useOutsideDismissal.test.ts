import { afterEach, describe, expect, it, vi } from "vitest";
import { effectScope, nextTick, ref } from "vue";
import { useOutsideDismissal, type OutsideDismissalOptions } from "./useOutsideDismissal";

// A panel with a scrolling list inside, and a button elsewhere on the page.
function page() {
  const panel = document.createElement("div");
  const list = document.createElement("ul");
  const item = document.createElement("li");
  list.append(item);
  panel.append(list);
  const elsewhere = document.createElement("button");
  document.body.append(panel, elsewhere);
  return { panel, list, item, elsewhere };
}

function mount(extra: Partial<OutsideDismissalOptions> = {}, startOpen = true) {
  const dom = page();
  const open = ref(startOpen);
  const dismiss = vi.fn(() => (open.value = false));
  const scope = effectScope();
  const dismissal = scope.run(() => useOutsideDismissal({ open, inside: dom.panel, dismiss, ...extra }))!;
  return { ...dom, open, dismiss, scope, dismissal };
}

// Where the panel stands in the window; a scroll of the page moves it.
function placeAt(panel: Element, top: number) {
  panel.getBoundingClientRect = () => new DOMRect(10, top, 200, 30);
}

const press = (target: EventTarget) => target.dispatchEvent(new Event("pointerdown", { bubbles: true }));
const scroll = (target: EventTarget) => target.dispatchEvent(new Event("scroll"));
const resize = () => window.dispatchEvent(new Event("resize"));

describe("outside dismissal", () => {
  afterEach(() => {
    document.body.replaceChildren();
  });

  it("a press outside dismisses; a press inside does not", () => {
    const { item, elsewhere, dismiss, scope } = mount();
    press(item);
    expect(dismiss).not.toHaveBeenCalled();
    press(elsewhere);
    expect(dismiss).toHaveBeenCalledTimes(1);
    scope.stop();
  });

  it("listens only while open, and a press that something stops still counts", async () => {
    const { elsewhere, open, dismiss, scope } = mount({}, false);
    press(elsewhere);
    expect(dismiss).not.toHaveBeenCalled();
    open.value = true;
    await nextTick();
    elsewhere.addEventListener("pointerdown", (event) => event.stopPropagation());
    press(elsewhere);
    expect(dismiss).toHaveBeenCalledTimes(1);
    await nextTick();
    press(elsewhere);
    expect(dismiss).toHaveBeenCalledTimes(1);
    scope.stop();
  });

  it.each([
    ["no scroll or resize asked", {}, { scrollPage: 0, scrollList: 0, resize: 0 }],
    ["scroll and resize dismiss", { resize: "dismiss" as const, scroll: {} }, { scrollPage: 1, scrollList: 1, resize: 1 }],
    ["the list may scroll itself", { scroll: { except: "list" } }, { scrollPage: 1, scrollList: 0, resize: 0 }],
  ])("%s", (_, extra, expected) => {
    const dom = page();
    const dismiss = vi.fn();
    const scope = effectScope();
    const options = extra as { resize?: "dismiss"; scroll?: { except?: string } };
    scope.run(() =>
      useOutsideDismissal({
        open: true,
        inside: dom.panel,
        dismiss,
        resize: options.resize,
        scroll: options.scroll && { except: options.scroll.except === "list" ? dom.list : undefined },
      }),
    );
    const counts = { scrollPage: 0, scrollList: 0, resize: 0 };
    const count = (key: keyof typeof counts, act: () => void) => {
      dismiss.mockClear();
      act();
      counts[key] = dismiss.mock.calls.length;
    };
    // It opened where jsdom puts everything (0, 0); the page has scrolled it since.
    placeAt(dom.panel, 40);
    count("scrollPage", () => scroll(document));
    count("scrollList", () => scroll(dom.list));
    count("resize", resize);
    expect(counts).toEqual(expected);
    scope.stop();
  });

  it.each([
    ["a scroll that moved it dismisses", 120, 40, 1],
    ["a scroll made before it opened, reported after, does not", 40, 40, 0],
    ["nor does one that moved something else", 120, 120, 0],
  ])("%s", async (_, openedAt, scrolledTo, dismissals) => {
    const { panel, open, dismiss, scope } = mount({ scroll: {} }, false);
    placeAt(panel, openedAt);
    open.value = true;
    await nextTick();
    placeAt(panel, scrolledTo);
    scroll(document);
    expect(dismiss).toHaveBeenCalledTimes(dismissals);
    scope.stop();
  });

  it("measures where it stands at each opening", async () => {
    const { panel, open, dismiss, scope } = mount({ scroll: {} }, false);
    placeAt(panel, 120);
    open.value = true;
    await nextTick();
    open.value = false;
    await nextTick();
    placeAt(panel, 40);
    open.value = true;
    await nextTick();
    scroll(document);
    expect(dismiss).not.toHaveBeenCalled();
    scope.stop();
  });

  it("a resize may do something else than dismiss", () => {
    const place = vi.fn();
    const { dismiss, scope } = mount({ resize: place });
    resize();
    expect(place).toHaveBeenCalledTimes(1);
    expect(dismiss).not.toHaveBeenCalled();
    scope.stop();
  });

  it("the focus leaving dismisses while open, a move inside does not", () => {
    const { item, elsewhere, open, dismiss, dismissal, scope } = mount();
    const leave = (to: EventTarget | null) => dismissal.onFocusOut(new FocusEvent("focusout", { relatedTarget: to }));
    leave(item);
    expect(dismiss).not.toHaveBeenCalled();
    leave(null);
    expect(dismiss).toHaveBeenCalledTimes(1);
    open.value = true;
    leave(elsewhere);
    expect(dismiss).toHaveBeenCalledTimes(2);
    leave(elsewhere);
    expect(dismiss).toHaveBeenCalledTimes(2);
    scope.stop();
  });

  it("takes every listener away with its scope, even while open", () => {
    const added = vi.spyOn(document, "addEventListener");
    const removed = vi.spyOn(document, "removeEventListener");
    const windowAdded = vi.spyOn(window, "addEventListener");
    const windowRemoved = vi.spyOn(window, "removeEventListener");
    try {
      const { elsewhere, dismiss, scope } = mount({ resize: "dismiss", scroll: {} });
      scope.stop();
      press(elsewhere);
      scroll(document);
      resize();
      expect(dismiss).not.toHaveBeenCalled();
      const handlers = (spy: typeof added) => spy.mock.calls.map(([type, handler]) => [type, handler]);
      expect(handlers(removed)).toEqual(expect.arrayContaining(handlers(added)));
      expect(handlers(windowRemoved)).toEqual(expect.arrayContaining(handlers(windowAdded)));
      expect(handlers(windowAdded)).toHaveLength(2);
    } finally {
      vi.restoreAllMocks();
    }
  });
});
