// A card that moves within the list (its device renamed under a sort by name, its status changed under a
// sort by status) is taken out of the document and put back, which drops the focus it held to the
// document: the focus goes back to where it was.
import { nextTick, watch, type Ref } from "vue";
import { focusLost } from "../components/focus";

export function useFocusThroughMoves(list: Readonly<Ref<HTMLElement | undefined>>, order: () => readonly unknown[]): void {
  watch(order, () => {
    const held = document.activeElement;
    if (!(held instanceof HTMLElement) || !list.value?.contains(held)) return;
    void nextTick(() => {
      if (held.isConnected && focusLost()) held.focus();
    });
  });
}
