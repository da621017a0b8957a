// Whether the tray icon is up; closing to the tray needs it.
import { defineStore } from "pinia";
import { ref } from "vue";

export const useTrayStore = defineStore("tray", () => {
  const trayReady = ref(false);
  return { trayReady };
});
