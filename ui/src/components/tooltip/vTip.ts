// `v-tip="text"` gives an element a tooltip (below it, or `v-tip:right` to its right); an empty or
// null text gives none. A focusable element without a description of its own is described by the
// tooltip layer.
import type { Directive } from "vue";
import { TIP_LAYER_ID, focusTarget, tips, type TipBinding } from "./tipController";
import type { TipPlacement } from "./tipPlacement";

type TipValue = string | null | undefined | false;

interface Attached {
  enter: () => void;
  leave: () => void;
  press: () => void;
  focusin: (event: FocusEvent) => void;
  focusout: (event: FocusEvent) => void;
  described: HTMLElement | null;
}

const attached = new WeakMap<HTMLElement, Attached>();

function bindingOf(value: TipValue, arg: string | undefined): TipBinding | null {
  if (typeof value !== "string" || value === "") return null;
  const placement: TipPlacement = arg === "right" ? "right" : "bottom";
  return { text: value, placement };
}

// Names the layer as the description of the element's focus target, unless it has its own.
function describe(element: HTMLElement, state: Attached, on: boolean): void {
  const target = on ? focusTarget(element) : null;
  if (state.described && state.described !== target) {
    if (state.described.getAttribute("aria-describedby") === TIP_LAYER_ID) state.described.removeAttribute("aria-describedby");
    state.described = null;
  }
  if (target && !state.described && !target.hasAttribute("aria-describedby")) {
    target.setAttribute("aria-describedby", TIP_LAYER_ID);
    state.described = target;
  }
}

export const vTip: Directive<HTMLElement, TipValue> = {
  mounted(element, binding) {
    const state: Attached = {
      enter: () => tips.pointerEnter(element),
      leave: () => tips.pointerLeave(element),
      press: () => tips.pointerDown(element),
      focusin: (event) => tips.focusIn(element, event.target),
      focusout: (event) => tips.focusOut(element, event.relatedTarget),
      described: null,
    };
    attached.set(element, state);
    element.addEventListener("pointerenter", state.enter);
    element.addEventListener("pointerleave", state.leave);
    element.addEventListener("pointerdown", state.press);
    element.addEventListener("focusin", state.focusin);
    element.addEventListener("focusout", state.focusout);
    const tip = bindingOf(binding.value, binding.arg);
    tips.bind(element, tip);
    describe(element, state, tip !== null);
  },
  updated(element, binding) {
    const state = attached.get(element);
    const tip = bindingOf(binding.value, binding.arg);
    tips.bind(element, tip);
    if (state) describe(element, state, tip !== null);
  },
  beforeUnmount(element) {
    const state = attached.get(element);
    if (state) {
      element.removeEventListener("pointerenter", state.enter);
      element.removeEventListener("pointerleave", state.leave);
      element.removeEventListener("pointerdown", state.press);
      element.removeEventListener("focusin", state.focusin);
      element.removeEventListener("focusout", state.focusout);
      describe(element, state, false);
      attached.delete(element);
    }
    tips.unbind(element);
  },
};
