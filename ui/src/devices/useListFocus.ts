// Keeps the keyboard's focus on the page when what holds it inside the device list goes away under it.
// The web view then leaves the focus to the document's body, where the next Tab starts over from the top:
// - a card moved by the sort (taken out of the document and put back) gets the focus back where it was;
// - a control gone or disabled on its card (the port button once the device is online, the field of an
//   edit whose button is no longer drawn) hands it to the card;
// - a card gone with its device hands it to the card now standing in its place, else to "Add device".
// Anything that hands the focus on itself (an edit's field, a dialog, a stand-in waking its card) does so
// first; a focus the user put elsewhere, the window's own blur included, is left where it is.
import { onScopeDispose, type Ref } from "vue";
import { focusLost } from "../components/focus";
import { standingInPlace } from "./deviceOrder";

export interface ListFocusOptions {
  // The page: everything whose change can take the list's focus away, the list itself included.
  root: Readonly<Ref<HTMLElement | undefined>>;
  // The list of cards and stand-ins, each an item with `data-device-id`.
  list: Readonly<Ref<HTMLElement | undefined>>;
  // The devices the list shows, in order.
  shownIds: () => readonly string[];
  // Gives a device's card the focus, drawing it first when it is a stand-in.
  focusCard(deviceId: string): void;
  // Gives the focus to the page's "Add device", when no card is left.
  focusNoCard(): void;
}

export interface ListFocus {
  // On the page's root.
  onFocusIn(event: FocusEvent): void;
  onFocusOut(event: FocusEvent): void;
}

interface Held {
  element: HTMLElement;
  deviceId: string;
  // The order the list showed while the card was in it: where a card that went stood.
  order: readonly string[];
}

function deviceIdOf(element: Element): string | null {
  return element.closest<HTMLElement>("li[data-device-id]")?.dataset.deviceId ?? null;
}

export function useListFocus({ root, list, shownIds, focusCard, focusNoCard }: ListFocusOptions): ListFocus {
  let held: Held | null = null;
  // The page changed since the focus was lost: an element still there was moved, not left by the user.
  let changed = false;
  let check: ReturnType<typeof setTimeout> | undefined;
  // Watches the page only while the list holds the focus, so a status event costs nothing otherwise.
  let observer: MutationObserver | null = null;

  function forget(): void {
    held = null;
    observer?.disconnect();
    clearTimeout(check);
    check = undefined;
  }

  function hold(element: HTMLElement): void {
    const deviceId = deviceIdOf(element);
    if (deviceId === null || !root.value) return forget();
    held = { element, deviceId, order: shownIds() };
    changed = false;
    observer ??= new MutationObserver(onChange);
    observer.observe(root.value, { childList: true, subtree: true, attributes: true, attributeFilter: ["disabled"] });
  }

  function onChange(): void {
    if (!held) return;
    const ids = shownIds();
    if (ids.includes(held.deviceId)) held.order = ids;
    if (!focusLost()) return;
    changed = true;
    later();
  }

  // After whatever hands the focus on by itself in this turn (a next tick, a wake) has done so.
  function later(): void {
    if (check === undefined) check = setTimeout(restore);
  }

  function restore(): void {
    check = undefined;
    const lost = held;
    if (!lost || !focusLost()) return;
    const { element } = lost;
    const usable = element.isConnected && !element.matches(":disabled");
    if (usable && !changed) return forget(); // the user clicked where nothing takes the focus
    forget();
    if (usable) {
      element.focus();
      if (!focusLost()) return;
    }
    const place = standingInPlace(lost.order, lost.deviceId, shownIds());
    if (place !== null) focusCard(place);
    else focusNoCard();
  }

  function onFocusIn(event: FocusEvent): void {
    const target = event.target;
    if (target instanceof HTMLElement && list.value?.contains(target)) hold(target);
    else forget();
  }

  // Focus moving to nowhere may be the element going; a move elsewhere is the user's.
  function onFocusOut(event: FocusEvent): void {
    if (!held || event.target !== held.element) return;
    const to = event.relatedTarget;
    if (to === null) later();
    else if (!(to instanceof Node && list.value?.contains(to))) forget();
  }

  onScopeDispose(forget);

  return { onFocusIn, onFocusOut };
}
