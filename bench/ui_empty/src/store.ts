import { defineStore } from "pinia";

export const useEmptyStore = defineStore("empty", { state: () => ({ ready: false }) });
