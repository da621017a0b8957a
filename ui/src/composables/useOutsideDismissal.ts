// Dismissal of something open (a menu, a list, a help panel) by what happens outside it: a press, the
// focus leaving, and where asked a scroll that moved it or a resize of the window. The document and
// window listeners are on only while it is open, and go with the scope that made them.
import { onScopeDispose, toValue, watch, type MaybeRefOrGetter } from "vue";

type MaybeElement = MaybeRefOrGetter<Element | null | undefined>;

export interface OutsideDismissalOptions {
  open: MaybeRefOrGetter<boolean>;
  // What counts as inside: a press or a focus here dismisses nothing.
  inside: MaybeElement;
  dismiss: () => void;
  // A scroll that moved `inside` since it opened dismisses too, unless it was inside `except` (a list
  // scrolling itself). A scroll that moved nothing is left alone: the browser reports a scroll at its
  // next frame, so one made just before the opening (a click or a key bringing the field into view)
  // may only be reported once it is open.
  scroll?: { except?: MaybeElement };
  // What a resize of the window does: dismiss, or another action (placing a panel again).
  resize?: "dismiss" | (() => void);
}

function contains(element: MaybeElement, target: EventTarget | null): boolean {
  return target instanceof Node && toValue(element)?.contains(target) === true;
}

function placeOf(element: MaybeElement): string {
  const box = toValue(element)?.getBoundingClientRect();
  return box ? `${box.left},${box.top}` : "";
}

export function useOutsideDismissal(options: OutsideDismissalOptions) {
  const { dismiss, scroll, resize } = options;
  let placeWhenOpened = "";

  function onPress(event: PointerEvent): void {
    if (!contains(options.inside, event.target)) dismiss();
  }
  function onScroll(event: Event): void {
    if (!contains(scroll?.except, event.target) && placeOf(options.inside) !== placeWhenOpened) dismiss();
  }
  const onResize = resize === "dismiss" ? () => dismiss() : resize;

  // Capturing, so a press or a scroll that something inside the page stops still reaches it.
  function listen(on: boolean): void {
    const change = on ? "addEventListener" : "removeEventListener";
    document[change]("pointerdown", onPress as EventListener, true);
    if (scroll) {
      if (on) placeWhenOpened = placeOf(options.inside);
      window[change]("scroll", onScroll, true);
    }
    if (onResize) window[change]("resize", onResize);
  }

  watch(() => toValue(options.open), listen, { immediate: true });
  onScopeDispose(() => listen(false));

  // For the owner's focusout: the focus went somewhere outside (or nowhere) while open.
  function onFocusOut(event: FocusEvent): void {
    if (toValue(options.open) && !contains(options.inside, event.relatedTarget)) dismiss();
  }

  return { onFocusOut };
}
