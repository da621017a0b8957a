// The about dialog: whether it is open, what it was opened for, and whether it is busy with an update.
import { defineStore } from "pinia";
import { ref, shallowRef } from "vue";
import type { AboutRequest } from "./updateDialog";

export const useAboutStore = defineStore("about", () => {
  const aboutOpen = ref(false);
  const aboutRequest = shallowRef<AboutRequest | null>(null);
  // Set while the about dialog downloads or applies an update.
  const appUpdateBusy = ref(false);

  // The dialog takes the request when it is built, and only it closes itself.
  function openAbout(request: AboutRequest | null = null): void {
    aboutRequest.value = request;
    aboutOpen.value = true;
  }

  function takeAboutRequest(): AboutRequest | null {
    const request = aboutRequest.value;
    aboutRequest.value = null;
    return request;
  }

  function closeAbout(): void {
    aboutOpen.value = false;
  }

  return { aboutOpen, aboutRequest, appUpdateBusy, openAbout, takeAboutRequest, closeAbout };
});
