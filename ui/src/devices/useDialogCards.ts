// The cards the devices page's dialogs are opened from (apps, parameters, delete), and where the focus
// goes when such a dialog closes. The card of an open dialog is held drawn, and still until the closing
// has given the focus back to the button that opened it, wherever the list has moved meanwhile; once a
// delete has taken its card away, the focus goes to the card that now stands in its place.
import { nextTick, ref, watch } from "vue";
import { standingInPlace } from "./deviceOrder";

export interface DialogCardsOptions {
  // The device whose card opened the dialog that is open, if any.
  dialogDeviceId: () => string | null;
  // The device of the delete confirmation, if any.
  deleteCandidate: () => string | null;
  // The devices the list shows, in order.
  shownIds: () => readonly string[];
  // Gives a device's card the focus, drawing it first when it is a stand-in.
  focusCard(deviceId: string): void;
  // Gives the focus to the page's "Add device", when no card is left.
  focusNoCard(): void;
}

export interface DialogCards {
  // Whether the card is held drawn for a dialog.
  holds(deviceId: string): boolean;
  // The delete confirmation has gone with the card that opened it.
  focusDeletePlace(): void;
}

export function useDialogCards(options: DialogCardsOptions): DialogCards {
  const heldId = ref<string | null>(null);
  watch(options.dialogDeviceId, (id) => {
    if (id !== null) heldId.value = id;
    else
      void nextTick(() => {
        if (options.dialogDeviceId() === null) heldId.value = null;
      });
  });

  // The order around the device of the delete confirmation, taken while the list shows it.
  let deletePlace: { id: string; order: string[] } | null = null;
  watch([options.deleteCandidate, options.shownIds], ([id, ids]) => {
    if (id !== null && ids.includes(id)) deletePlace = { id, order: [...ids] };
  });

  function focusDeletePlace(): void {
    void nextTick(() => {
      const target = deletePlace ? standingInPlace(deletePlace.order, deletePlace.id, options.shownIds()) : null;
      if (target !== null) options.focusCard(target);
      else options.focusNoCard();
    });
  }

  return { holds: (deviceId) => heldId.value === deviceId, focusDeletePlace };
}
