// Which device cards the list draws in full, and the DOM glue that rule needs: the observer of what is
// near the view of the box that scrolls the list, where the focus is inside the list, and a stand-in
// that takes the focus handing it on to its card once drawn. Which cards are drawn is the rule's
// (cardDrawing); a card that has the focus, or is about to, is always drawn.
import { nextTick, onScopeDispose, reactive, ref, type Directive, type Ref } from "vue";
import { drawsCard } from "./cardDrawing";
import { clippingBox, nearWatcher, type NearWatcher } from "./nearView";

export interface NearCardsOptions {
  // The list element that holds the cards and stand-ins.
  list: Readonly<Ref<HTMLElement | undefined>>;
  // How many devices the list shows.
  count: () => number;
  // The page holds the card: it is being edited, grabbed or dragged.
  held: (deviceId: string) => boolean;
}

export interface NearCards {
  // On each card and stand-in, with its device id.
  vNear: Directive<HTMLElement, string>;
  drawn(deviceId: string, index: number): boolean;
  onFocusIn(event: FocusEvent): void;
  onFocusOut(event: FocusEvent): void;
  // A stand-in took the focus, coming from after it when `fromAfter`.
  wake(deviceId: string, fromAfter: boolean): void;
}

function cardIdOf(node: EventTarget | null): string | null {
  return node instanceof Element ? (node.closest<HTMLElement>("li[data-device-id]")?.dataset.deviceId ?? null) : null;
}

function tabStops(card: HTMLElement): HTMLElement[] {
  return [...card.querySelectorAll<HTMLElement>("button, input, [tabindex]")].filter(
    (element) => element.tabIndex >= 0 && !element.matches(":disabled") && element.getClientRects().length > 0,
  );
}

export function useNearCards({ list, count, held }: NearCardsOptions): NearCards {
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

  // The stand-in's card is drawn and takes the focus over where Tab or Shift+Tab meant.
  function wake(deviceId: string, fromAfter: boolean): void {
    wakingId.value = deviceId;
    void nextTick(() => {
      const card = list.value?.querySelector<HTMLElement>(`li.device-card[data-device-id="${CSS.escape(deviceId)}"]`);
      const found = card ? tabStops(card) : [];
      (fromAfter ? found.at(-1) : found[0])?.focus();
      wakingId.value = null;
    });
  }

  onScopeDispose(() => watcher?.stop());

  return { vNear, drawn, onFocusIn, onFocusOut, wake };
}
