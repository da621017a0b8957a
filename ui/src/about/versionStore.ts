// The program's version, as the core tells it at start.
import { defineStore } from "pinia";
import { ref } from "vue";

export const useVersionStore = defineStore("version", () => {
  const version = ref<string | null>(null);
  return { version };
});
