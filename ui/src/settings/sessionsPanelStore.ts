// The sessions panel's own request: the devices page's log button asks for the panel to be brought into
// view; the panel takes the request once the settings page shows it.
import { defineStore } from "pinia";
import { ref } from "vue";

export const useSessionsPanelStore = defineStore("sessionsPanel", () => {
  const showRequested = ref(false);

  function requestShow(): void {
    showRequested.value = true;
  }

  // True once per request.
  function takeShowRequest(): boolean {
    const requested = showRequested.value;
    showRequested.value = false;
    return requested;
  }

  return { showRequested, requestShow, takeShowRequest };
});
