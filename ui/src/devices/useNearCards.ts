// Which device cards the list draws in full, and the DOM glue that rule needs: the observer of what is
// near the view of the box that scrolls the list, where the focus is inside the list, a stand-in that
// takes the focus handing it on to its card once drawn, a card given the focus by the page, and the
// stand-ins' labels. Which cards are drawn is the rule's (cardDrawing); a card that has the focus, or is
// about to, is always drawn.
import { nextTick, onScopeDispose, reactive, ref, watch, type Directive, type Ref } from "vue";
import { drawsCard } from "./cardDrawing";
import type { DeviceListDensity } from "../core/types";
import { clippingBox, lastHeight, nearWatcher, type NearWatcher } from "./nearView";

export interface NearCardsOptions {
  // The list element that holds the cards and stand-ins.
  list: Readonly<Ref<HTMLElement | undefined>>;
  // How many devices the list shows.
  count: () => number;
  // The page holds the card: it is being edited, grabbed or dragged.
  held: (deviceId: string) => boolean;
  // A stand-in's label: its device's name and status, for assistive technology.
  label: (deviceId: string) => string;
  // What the labels are made of (statuses, names, language): when it changes, the labels are written.
  labelSource: () => unknown;
}

export interface NearCards {
  // On each card and stand-in, with its device id.
  vNear: Directive<HTMLElement, string>;
  // On a stand-in, with its device id: names it for assistive technology.
  vLabel: Directive<HTMLElement, string>;
  drawn(deviceId: string, index: number): boolean;
  onFocusIn(event: FocusEvent): void;
  onFocusOut(event: FocusEvent): void;
  // A stand-in took the focus: its card is drawn and takes the focus over where Tab or Shift+Tab meant.
  onStandInFocus(deviceId: string, event: FocusEvent): void;
  // Gives a device's card the focus, on its surface, drawing it first when it is a stand-in.
  focusCard(deviceId: string): void;
  // A stand-in's height in pixels: its card's when last drawn in that density.
  standInHeight(deviceId: string, density: DeviceListDensity): number;
}

function cardIdOf(node: EventTarget | null): string | null {
  return node instanceof Element ? (node.closest<HTMLElement>("li[data-device-id]")?.dataset.deviceId ?? null) : null;
}

function tabStops(card: HTMLElement): HTMLElement[] {
  return [...card.querySelectorAll<HTMLElement>("button, input, [tabindex]")].filter(
    (element) => element.tabIndex >= 0 && !element.matches(":disabled") && element.getClientRects().length > 0,
  );
}

// Writes a stand-in's label only when it differs. An attribute, not text: a thousand text writes cost
// a thousand lines laid out on every status event, where an attribute lays out nothing.
function writeLabel(element: HTMLElement, text: string): void {
  if (element.getAttribute("aria-label") !== text) element.setAttribute("aria-label", text);
}

export function useNearCards({ list, count, held, label, labelSource }: NearCardsOptions): NearCards {
  const nearIds = reactive(new Map<string, boolean>());
  const focusedId = ref<string | null>(null);
  const wakingId = ref<string | null>(null);
  let watcher: NearWatcher | null = null;
  const stops = new WeakMap<Element, () => void>();

  const vNear: Directive<HTMLElement, string> = {
    mounted(element, binding) {
      const id = binding.value;
      watcher ??= nearWatcher(clippingBox(element));
      stops.set(element, watcher.watch(element, (near) => nearIds.set(id, near)));
    },
    beforeUnmount(element) {
      stops.get(element)?.();
      stops.delete(element);
    },
  };

  // A status event changes the statuses of a thousand stand-ins at once. Their labels are written in
  // one pass before the page's next render, rather than each stand-in rendering or running an effect.
  const labels = new Map<string, HTMLElement>();
  const vLabel: Directive<HTMLElement, string> = {
    mounted(element, binding) {
      labels.set(binding.value, element);
      writeLabel(element, label(binding.value));
    },
    beforeUnmount(element, binding) {
      if (labels.get(binding.value) === element) labels.delete(binding.value);
    },
  };
  watch(labelSource, () => {
    for (const [deviceId, element] of labels) writeLabel(element, label(deviceId));
  });

  function drawn(deviceId: string, index: number): boolean {
    const kept = focusedId.value === deviceId || wakingId.value === deviceId || held(deviceId);
    return drawsCard({ index, count: count(), near: nearIds.get(deviceId), held: kept });
  }

  function onFocusIn(event: FocusEvent): void {
    focusedId.value = cardIdOf(event.target);
  }

  function onFocusOut(event: FocusEvent): void {
    if (cardIdOf(event.relatedTarget) === null) focusedId.value = null;
  }

  // The card is drawn, and once it is, `pick` gives the control that takes the focus.
  function wake(deviceId: string, pick: (card: HTMLElement) => HTMLElement | null | undefined): void {
    wakingId.value = deviceId;
    void nextTick(() => {
      const card = list.value?.querySelector<HTMLElement>(`li.device-card[data-device-id="${CSS.escape(deviceId)}"]`);
      if (card) pick(card)?.focus();
      wakingId.value = null;
    });
  }

  function focusCard(deviceId: string): void {
    wake(deviceId, (card) => card.querySelector<HTMLElement>(".card-surface"));
  }

  // Focus that comes from after the stand-in (Shift+Tab) goes to its card's last control.
  function onStandInFocus(deviceId: string, event: FocusEvent): void {
    const from = event.relatedTarget;
    const self = event.currentTarget as HTMLElement;
    const fromAfter = from instanceof Node && (self.compareDocumentPosition(from) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    wake(deviceId, (card) => (fromAfter ? tabStops(card).at(-1) : tabStops(card)[0]));
  }

  function standInHeight(deviceId: string, density: DeviceListDensity): number {
    return lastHeight(`${density}:${deviceId}`, density === "compact" ? 56 : 96);
  }

  onScopeDispose(() => watcher?.stop());

  return { vNear, vLabel, drawn, onFocusIn, onFocusOut, onStandInFocus, focusCard, standInHeight };
}
