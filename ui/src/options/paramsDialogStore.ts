// Which device's parameters dialog is open. The devices page opens it from a card's parameters button;
// the dialog closes itself (close button, Escape, backdrop) and when its device leaves the list.
import { defineStore } from "pinia";
import { ref } from "vue";

export const useParamsDialogStore = defineStore("paramsDialog", () => {
  const deviceId = ref<string | null>(null);

  function open(id: string): void {
    deviceId.value = id;
  }

  function close(): void {
    deviceId.value = null;
  }

  return { deviceId, open, close };
});
