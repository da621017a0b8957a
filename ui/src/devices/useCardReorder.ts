// The DOM glue of the card reorder: the handles' pointer and keys fed to the reorder's state machine
// (reorder.ts), the cards measured, the ghost that follows the pointer, the scroll at the list's edges,
// and the handle focused again where a move or a keyboard save took the focus from it.
import { nextTick, onScopeDispose, ref, watch, type Ref } from "vue";
import { keyName } from "../browser/keys";
import { autoScrollStep, type CardMiddle, type Point, type ReorderContext, type ReorderController } from "./reorder";

// What the glue drives of the reorder's state machine.
export type ReorderMachine = Pick<
  ReorderController,
  "state" | "pointerDown" | "pointerMove" | "pointerUp" | "pointerCancel" | "escape" | "keyDown" | "handleBlur"
>;

export interface CardReorderOptions {
  // The list element whose items carry `data-device-id` and hold handles with `data-handle-for`.
  list: Readonly<Ref<HTMLElement | undefined>>;
  reorder: ReorderMachine;
  context: () => ReorderContext;
}

export interface CardReorder {
  // The element the ghost copy of the dragged card is drawn in.
  ghost: Ref<HTMLElement | undefined>;
  onHandleDown(deviceId: string, event: PointerEvent): void;
  onHandleMove(event: PointerEvent): void;
  onHandleUp(): Promise<void>;
  onHandleCancel(): void;
  onHandleKey(deviceId: string, event: KeyboardEvent): void;
  onHandleBlur(deviceId: string): void;
  // Focuses a device's handle once the list is drawn.
  focusHandle(deviceId: string): void;
}

function scrollingAncestor(element: HTMLElement | undefined): HTMLElement | null {
  for (let node = element?.parentElement ?? null; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && node.scrollHeight > node.clientHeight) return node;
  }
  return document.scrollingElement instanceof HTMLElement ? document.scrollingElement : null;
}

export function useCardReorder({ list, reorder, context }: CardReorderOptions): CardReorder {
  const ghost = ref<HTMLElement>();
  const state = reorder.state;
  let lastPointer: Point = { x: 0, y: 0 };
  let scrollFrame = 0;
  let grabOffset = { x: 0, y: 0 };

  function handleOf(deviceId: string): HTMLElement | null {
    return list.value?.querySelector<HTMLElement>(`[data-handle-for="${CSS.escape(deviceId)}"]`) ?? null;
  }

  function otherMiddles(draggedId: string): CardMiddle[] {
    const cards = list.value?.querySelectorAll<HTMLElement>(":scope > li[data-device-id]") ?? [];
    const middles: CardMiddle[] = [];
    for (const card of cards) {
      const id = card.dataset.deviceId;
      if (!id || id === draggedId) continue;
      const box = card.getBoundingClientRect();
      middles.push({ id, middle: box.top + box.height / 2 });
    }
    return middles;
  }

  function placeGhost(): void {
    if (!ghost.value) return;
    ghost.value.style.transform = `translate(${lastPointer.x - grabOffset.x}px, ${lastPointer.y - grabOffset.y}px)`;
  }

  function showGhost(deviceId: string): void {
    const card = list.value?.querySelector<HTMLElement>(`[data-device-id="${CSS.escape(deviceId)}"] .card-surface`);
    if (!card || !ghost.value) return;
    const box = card.getBoundingClientRect();
    grabOffset = { x: lastPointer.x - box.left, y: lastPointer.y - box.top };
    const copy = card.cloneNode(true) as HTMLElement;
    for (const element of [copy, ...copy.querySelectorAll<HTMLElement>("*")]) {
      element.removeAttribute("id");
      element.removeAttribute("tabindex");
      element.removeAttribute("aria-current");
    }
    ghost.value.replaceChildren(copy);
    ghost.value.style.width = `${box.width}px`;
    placeGhost();
  }

  function autoScroll(): void {
    scrollFrame = 0;
    const current = state.drag;
    if (!current?.active || state.saving) return;
    const box = scrollingAncestor(list.value);
    if (box) {
      const rect = box === document.scrollingElement ? { top: 0, bottom: window.innerHeight } : box.getBoundingClientRect();
      const step = autoScrollStep(lastPointer.y, rect.top, rect.bottom);
      if (step !== 0) {
        box.scrollBy(0, step);
        reorder.pointerMove(lastPointer, otherMiddles(current.deviceId));
      }
    }
    scrollFrame = requestAnimationFrame(autoScroll);
  }

  function stopDragEffects(): void {
    if (scrollFrame) cancelAnimationFrame(scrollFrame);
    scrollFrame = 0;
    ghost.value?.replaceChildren();
  }

  function onHandleDown(deviceId: string, event: PointerEvent): void {
    if (event.button !== 0) return;
    lastPointer = { x: event.clientX, y: event.clientY };
    if (!reorder.pointerDown(deviceId, lastPointer, context())) return;
    event.preventDefault();
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
  }

  function onHandleMove(event: PointerEvent): void {
    const current = state.drag;
    if (!current) return;
    lastPointer = { x: event.clientX, y: event.clientY };
    const wasActive = current.active;
    reorder.pointerMove(lastPointer, otherMiddles(current.deviceId));
    if (!wasActive && state.drag?.active) {
      showGhost(current.deviceId);
      if (!scrollFrame) scrollFrame = requestAnimationFrame(autoScroll);
    }
    placeGhost();
  }

  async function onHandleUp(): Promise<void> {
    stopDragEffects();
    await reorder.pointerUp();
  }

  function onHandleCancel(): void {
    stopDragEffects();
    reorder.pointerCancel();
  }

  // Moving a card moves its focused handle in the document, which takes focus away from it; that is no
  // blur of the user's, so the handle gets focus back and the grab goes on.
  let refocusing: string | null = null;

  function onHandleKey(deviceId: string, event: KeyboardEvent): void {
    if (!reorder.keyDown(deviceId, keyName(event), context())) return;
    event.preventDefault();
    event.stopPropagation();
    if (state.grab?.deviceId !== deviceId) return;
    refocusing = deviceId;
    void nextTick(() => {
      if (refocusing === deviceId) handleOf(deviceId)?.focus();
      refocusing = null;
    });
  }

  function onHandleBlur(deviceId: string): void {
    if (refocusing === deviceId) return;
    reorder.handleBlur(deviceId);
  }

  function focusHandle(deviceId: string): void {
    void nextTick(() => handleOf(deviceId)?.focus());
  }

  function onWindowBlur(): void {
    stopDragEffects();
    reorder.pointerCancel();
  }

  function onDocumentKey(event: KeyboardEvent): void {
    if (event.key === "Escape" && reorder.escape()) {
      stopDragEffects();
      event.preventDefault();
    }
  }

  // A drag that ended any other way (the list changed under it) leaves no ghost and no scrolling.
  watch(
    () => state.drag === null,
    (ended) => {
      if (ended) stopDragEffects();
    },
    { flush: "sync" },
  );

  window.addEventListener("blur", onWindowBlur);
  document.addEventListener("keydown", onDocumentKey);
  onScopeDispose(() => {
    stopDragEffects();
    window.removeEventListener("blur", onWindowBlur);
    document.removeEventListener("keydown", onDocumentKey);
  });

  return { ghost, onHandleDown, onHandleMove, onHandleUp, onHandleCancel, onHandleKey, onHandleBlur, focusHandle };
}
