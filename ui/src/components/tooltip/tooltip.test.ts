import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defineComponent, h, nextTick, ref, withDirectives } from "vue";
import { openDialogs } from "../dialogStack";
import TipLayer from "./TipLayer.vue";
import { TIP_LAYER_ID } from "./tipController";
import { chooseTipSide, outsideViewport, placeTip, type Box } from "./tipPlacement";
import { vTip } from "./vTip";

const viewport = { width: 1000, height: 700 };
const box = (left: number, top: number, width: number, height: number): Box => ({
  left,
  top,
  right: left + width,
  bottom: top + height,
});

describe("tooltip side", () => {
  const panel = { width: 120, height: 30 };
  it.each([
    ["below by default", box(400, 300, 40, 20), "bottom", "bottom"],
    ["above when the bottom edge is near", box(400, 650, 40, 20), "bottom", "top"],
    ["right for placement right", box(10, 300, 40, 20), "right", "right"],
    ["below when right has no room for placement right", box(860, 300, 40, 20), "right", "bottom"],
    ["right when neither bottom nor top has room", box(10, 10, 40, 680), "bottom", "right"],
    ["left when only left has room", box(860, 10, 100, 680), "bottom", "left"],
    ["exactly enough room counts", box(400, 300, 40, 354), "bottom", "bottom"],
  ] as const)("%s", (_name, anchor, placement, side) => {
    expect(chooseTipSide(anchor, panel, viewport, placement)).toBe(side);
  });

  it("takes the side with the most room when none fits", () => {
    const huge = { width: 990, height: 690 };
    expect(chooseTipSide(box(100, 600, 800, 20), huge, viewport, "bottom")).toBe("top");
    expect(chooseTipSide(box(700, 100, 40, 20), huge, viewport, "right")).toBe("left");
  });
});

describe("tooltip position", () => {
  it.each([
    // centred below: element centre 420, panel 120 wide -> left 360; arrow start at 60 - 5
    ["centred below", box(400, 300, 40, 20), { width: 120, height: 30 }, "bottom", { side: "bottom", left: 360, top: 328, arrow: 55 }],
    // near the left edge: clamped to the 8 px margin, arrow still under the element's centre (20 - 8 - 5)
    ["clamped at the left margin", box(0, 300, 40, 20), { width: 120, height: 30 }, "bottom", { side: "bottom", left: 8, top: 328, arrow: 10 }],
    // near the right edge: left = 1000 - 8 - 120; arrow limited to the panel width less 20
    ["clamped at the right margin", box(980, 300, 20, 20), { width: 120, height: 30 }, "bottom", { side: "bottom", left: 872, top: 328, arrow: 100 }],
    ["above", box(400, 650, 40, 20), { width: 120, height: 30 }, "bottom", { side: "top", left: 360, top: 612, arrow: 55 }],
    ["to the right, centred vertically", box(10, 300, 40, 40), { width: 120, height: 30 }, "right", { side: "right", left: 58, top: 305, arrow: 10 }],
    ["to the right, clamped at the top margin", box(10, 0, 40, 20), { width: 120, height: 60 }, "right", { side: "right", left: 58, top: 8, arrow: 10 }],
    ["to the left", box(900, 10, 90, 680), { width: 120, height: 30 }, "bottom", { side: "left", left: 772, top: 335, arrow: 10 }],
  ] as const)("%s", (_name, anchor, panel, placement, expected) => {
    expect(placeTip(anchor, panel, viewport, placement)).toEqual(expected);
  });

  it("keeps the arrow within the panel however far the element's centre lies", () => {
    for (const left of [-500, 0, 300, 999, 1500]) {
      const at = placeTip(box(left, 300, 10, 10), { width: 100, height: 30 }, viewport, "bottom");
      expect(at.arrow).toBeGreaterThanOrEqual(10);
      expect(at.arrow).toBeLessThanOrEqual(80);
    }
  });

  it.each([
    [box(-50, 10, 40, 20), true],
    [box(-50, 10, 60, 20), false],
    [box(10, 700, 40, 20), true],
    [box(10, -20, 40, 20), true],
    [box(1000, 10, 40, 20), true],
    [box(990, 690, 40, 20), false],
  ])("%j lies outside the viewport: %s", (anchor, expected) => {
    expect(outsideViewport(anchor, viewport)).toBe(expected);
  });
});

describe("tooltips on elements", () => {
  const Host = defineComponent({
    props: { text: { type: String, default: "Open the device list" } },
    setup(props) {
      const shown = ref(true);
      return () =>
        h("div", [
          h(TipLayer),
          shown.value ? withDirectives(h("button", { id: "tipped" }, "Devices"), [[vTip, props.text]]) : null,
          withDirectives(h("button", { id: "own", "aria-describedby": "mine" }, "Own"), [[vTip, "Tip"]]),
          withDirectives(h("span", { id: "wrapper" }, [h("a", { href: "#x", id: "inner" }, "Link")]), [[vTip, "Inner tip"]]),
          h("button", { id: "plain" }, "Plain"),
          h("button", { id: "hide", onClick: () => (shown.value = false) }, "Hide"),
        ]);
    },
  });

  let wrapper: ReturnType<typeof mount>;
  const layer = () => document.getElementById(TIP_LAYER_ID)!;
  const shown = () => layer().classList.contains("shown");
  const el = (id: string) => document.getElementById(id)!;

  beforeEach(() => {
    vi.useFakeTimers();
    wrapper = mount(Host, { attachTo: document.body });
  });
  afterEach(() => {
    wrapper.unmount();
    vi.useRealTimers();
  });

  it("describes a focusable element by the layer unless it has a description of its own", () => {
    expect(el("tipped").getAttribute("aria-describedby")).toBe(TIP_LAYER_ID);
    expect(el("own").getAttribute("aria-describedby")).toBe("mine");
    expect(el("inner").getAttribute("aria-describedby")).toBe(TIP_LAYER_ID); // the first focusable inside
    expect(el("wrapper").hasAttribute("aria-describedby")).toBe(false);
  });

  it("shows 400 ms after the pointer enters and hides when it leaves", () => {
    el("tipped").dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(399);
    expect(shown()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(shown()).toBe(true);
    expect(layer().textContent).toBe("Open the device list");
    el("tipped").dispatchEvent(new Event("pointerleave"));
    expect(shown()).toBe(false);
  });

  it("does not show when the pointer leaves before the delay, or presses the element", () => {
    el("tipped").dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(200);
    el("tipped").dispatchEvent(new Event("pointerleave"));
    vi.advanceTimersByTime(400);
    expect(shown()).toBe(false);
    el("tipped").dispatchEvent(new Event("pointerenter"));
    el("tipped").dispatchEvent(new Event("pointerdown", { bubbles: true }));
    vi.advanceTimersByTime(400);
    expect(shown()).toBe(false);
  });

  it("shows at once on keyboard focus, stays while the pointer leaves, and hides when focus leaves", () => {
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab" }));
    el("tipped").focus();
    expect(shown()).toBe(true);
    el("tipped").dispatchEvent(new Event("pointerleave"));
    expect(shown()).toBe(true);
    el("plain").focus();
    expect(shown()).toBe(false);
  });

  it("names the text on pointer focus without showing it", () => {
    document.dispatchEvent(new Event("pointerdown"));
    el("inner").focus();
    expect(shown()).toBe(false);
    expect(layer().textContent).toBe("Inner tip");
  });

  it("hides on Escape and on a press anywhere", () => {
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab" }));
    el("tipped").focus();
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(shown()).toBe(false);
    el("tipped").dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(400);
    expect(shown()).toBe(true);
    el("plain").dispatchEvent(new Event("pointerdown", { bubbles: true }));
    expect(shown()).toBe(false);
  });

  it("follows a change of its text and hides when the element goes", async () => {
    el("tipped").dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(400);
    await wrapper.setProps({ text: "Geräteliste" });
    expect(layer().textContent).toBe("Geräteliste");
    el("hide").click();
    await nextTick();
    expect(shown()).toBe(false);
  });

  it("hides on the next frame once the element has left the viewport", () => {
    el("tipped").dispatchEvent(new Event("pointerenter"));
    vi.advanceTimersByTime(400);
    expect(shown()).toBe(true);
    vi.spyOn(el("tipped"), "getBoundingClientRect").mockReturnValue(new DOMRect(10, -80, 40, 20));
    vi.advanceTimersByTime(50); // animation frames run on the fake clock
    expect(shown()).toBe(false);
  });

  it("is not shown under an open dialog, and goes when one opens over it, but shows inside the dialog", () => {
    const dialog = document.body.appendChild(document.createElement("div"));
    try {
      el("tipped").dispatchEvent(new Event("pointerenter"));
      openDialogs.push(dialog);
      vi.advanceTimersByTime(400);
      expect(shown()).toBe(false);
      openDialogs.pop();

      el("tipped").dispatchEvent(new Event("pointerleave"));
      el("tipped").dispatchEvent(new Event("pointerenter"));
      vi.advanceTimersByTime(400);
      expect(shown()).toBe(true);
      openDialogs.push(dialog); // opened by a key or an event while the pointer rests on the element
      vi.advanceTimersByTime(50);
      expect(shown()).toBe(false);
      openDialogs.pop();

      openDialogs.push(el("tipped").parentElement!);
      el("tipped").dispatchEvent(new Event("pointerleave"));
      el("tipped").dispatchEvent(new Event("pointerenter"));
      vi.advanceTimersByTime(400);
      expect(shown()).toBe(true);
    } finally {
      openDialogs.length = 0;
      dialog.remove();
    }
  });
});
