// The one tooltip of the page. Elements carry their text through the `v-tip` directive; the layer
// (`app-tip-layer`, mounted once by TipLayer.vue) shows it. The layer is written directly, so its text
// is in place the moment focus arrives and a screen reader reads the right description.
import { coveredByDialog } from "../dialogStack";
import { placeTip, outsideViewport, type TipPlacement } from "./tipPlacement";

export const TIP_LAYER_ID = "app-tip-layer";
export const TIP_DELAY_MS = 400;

export interface TipBinding {
  text: string;
  placement: TipPlacement;
}

interface LayerParts {
  layer: HTMLElement;
  panel: HTMLElement;
  text: HTMLElement;
  arrow: HTMLElement;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusTarget(element: HTMLElement): HTMLElement | null {
  if (element.matches(FOCUSABLE)) return element;
  return element.querySelector<HTMLElement>(FOCUSABLE);
}

class TipController {
  private parts: LayerParts | null = null;
  private bindings = new WeakMap<HTMLElement, TipBinding>();
  private shownFor: HTMLElement | null = null;
  private pending: HTMLElement | null = null;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private frame = 0;
  private keyboard = false;
  private detachGlobal: (() => void) | null = null;

  attachLayer(parts: LayerParts): void {
    this.parts = parts;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") this.hide();
      else if (!event.metaKey && !event.ctrlKey && !event.altKey) this.keyboard = true;
    };
    const onPress = () => {
      this.keyboard = false;
      this.hide();
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("pointerdown", onPress, true);
    this.detachGlobal = () => {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("pointerdown", onPress, true);
    };
  }

  detachLayer(): void {
    this.hide();
    this.detachGlobal?.();
    this.detachGlobal = null;
    this.parts = null;
  }

  bind(element: HTMLElement, binding: TipBinding | null): void {
    if (binding && binding.text) this.bindings.set(element, binding);
    else this.bindings.delete(element);
    if (this.shownFor === element) {
      if (binding?.text) this.render(element);
      else this.hide();
    }
  }

  unbind(element: HTMLElement): void {
    this.bindings.delete(element);
    if (this.shownFor === element) this.hide();
    if (this.pending === element) this.cancel();
  }

  pointerEnter(element: HTMLElement): void {
    if (!this.bindings.has(element) || this.shownFor === element) return;
    this.cancel();
    this.pending = element;
    this.timer = setTimeout(() => {
      this.pending = null;
      this.show(element);
    }, TIP_DELAY_MS);
  }

  pointerLeave(element: HTMLElement): void {
    if (this.pending === element) this.cancel();
    const keepsKeyboardFocus = this.keyboard && element.contains(document.activeElement);
    if (this.shownFor === element && !keepsKeyboardFocus) this.hide();
  }

  pointerDown(element: HTMLElement): void {
    if (this.pending === element) this.cancel();
    if (this.shownFor === element) this.hide();
  }

  // The element or its first focusable descendant took focus: the layer names its text at once, and
  // keyboard focus shows it.
  focusIn(element: HTMLElement, target: EventTarget | null): void {
    const binding = this.bindings.get(element);
    if (!binding || target !== focusTarget(element)) return;
    if (this.parts) this.parts.text.textContent = binding.text;
    if (this.keyboard) {
      this.cancel();
      this.show(element);
    }
  }

  focusOut(element: HTMLElement, next: EventTarget | null): void {
    if (next instanceof Node && element.contains(next)) return;
    if (this.shownFor === element) this.hide();
  }

  private cancel(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    this.pending = null;
  }

  private show(element: HTMLElement): void {
    if (!this.parts || !element.isConnected || !this.bindings.has(element) || coveredByDialog(element)) return;
    this.shownFor = element;
    this.render(element);
    this.parts.layer.classList.add("shown");
    cancelAnimationFrame(this.frame);
    this.frame = requestAnimationFrame(() => this.follow());
  }

  private render(element: HTMLElement): void {
    const parts = this.parts;
    const binding = this.bindings.get(element);
    if (!parts || !binding) return;
    parts.text.textContent = binding.text;
    this.position(element);
  }

  private position(element: HTMLElement): void {
    const parts = this.parts!;
    const binding = this.bindings.get(element)!;
    // Measured at the origin, so the panel's width is never squeezed by where it stood before.
    parts.panel.style.setProperty("left", "0px");
    parts.panel.style.setProperty("top", "0px");
    const anchor = element.getBoundingClientRect();
    const panel = parts.panel.getBoundingClientRect();
    const viewport = { width: window.innerWidth, height: window.innerHeight };
    const at = placeTip(anchor, { width: panel.width, height: panel.height }, viewport, binding.placement);
    parts.panel.style.setProperty("left", `${Math.round(at.left)}px`);
    parts.panel.style.setProperty("top", `${Math.round(at.top)}px`);
    parts.panel.dataset.side = at.side;
    const vertical = at.side === "top" || at.side === "bottom";
    parts.arrow.style.setProperty(vertical ? "left" : "top", `${Math.round(at.arrow)}px`);
    parts.arrow.style.removeProperty(vertical ? "top" : "left");
  }

  // While shown: hidden when its element is gone, out of sight or under a dialog that opened since
  // (a pointer resting on it moves no more, so it never leaves), else kept beside it.
  private follow(): void {
    const element = this.shownFor;
    if (!element) return;
    const viewport = { width: window.innerWidth, height: window.innerHeight };
    if (!element.isConnected || outsideViewport(element.getBoundingClientRect(), viewport) || coveredByDialog(element)) {
      this.hide();
      return;
    }
    this.position(element);
    this.frame = requestAnimationFrame(() => this.follow());
  }

  hide(): void {
    this.cancel();
    cancelAnimationFrame(this.frame);
    this.shownFor = null;
    this.parts?.layer.classList.remove("shown");
  }

  get current(): HTMLElement | null {
    return this.shownFor;
  }
}

export const tips = new TipController();
