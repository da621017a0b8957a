// The frame's own state: tray, system fonts, program version, navigation, window chrome, the about
// dialog and the quitting mark.
import { defineStore } from "pinia";
import { computed, ref, shallowRef } from "vue";
import { useApi } from "../core/useApi";
import type { AppUpdateCheck, SystemFont } from "../core/types";
import { errorText } from "../texts/errorText";
import type { PageId } from "./pages";
import { useLanguageStore } from "../texts/languageStore";

// What the about dialog is opened for: nothing (the about view), a check at once, or a finished
// check's answer to show.
export type AboutRequest = { mode: "check" } | { mode: "result"; result: AppUpdateCheck };

export const useShellStore = defineStore("shell", () => {
  const api = useApi();
  const language = useLanguageStore();

  const trayReady = ref(false);

  const fonts = shallowRef<SystemFont[]>([]);
  const fontsLoading = ref(false);
  const fontsLoaded = ref(false);
  const fontsErrorValue = shallowRef<unknown>(null);
  const fontsError = computed(() =>
    fontsErrorValue.value === null ? null : errorText(fontsErrorValue.value, language.t),
  );
  let fontsRun: Promise<void> | null = null;

  const version = ref<string | null>(null);

  const currentPage = ref<PageId>("devices");
  const sidebarCollapsed = ref(false);
  const decorated = ref(true);
  const maximized = ref(false);

  const aboutOpen = ref(false);
  const aboutRequest = shallowRef<AboutRequest | null>(null);
  // Set while the about dialog downloads or applies an update.
  const appUpdateBusy = ref(false);

  // Set once by the quit sequence, never cleared.
  const quitting = ref(false);

  // One `list_system_fonts` at a time: a call during a load joins it. The list is loaded once per run
  // unless `refresh` asks the core to read the system's fonts again.
  function loadFonts(refresh = false): Promise<void> {
    if (fontsRun) return fontsRun;
    if (fontsLoaded.value && !refresh) return Promise.resolve();
    fontsLoading.value = true;
    fontsRun = api
      .listSystemFonts(refresh)
      .then(
        (list) => {
          fonts.value = Array.isArray(list) ? list : [];
          fontsErrorValue.value = null;
          fontsLoaded.value = true;
        },
        (error: unknown) => {
          console.error("读取本机字体失败", error);
          fontsErrorValue.value = error;
        },
      )
      .finally(() => {
        fontsRun = null;
        fontsLoading.value = false;
      });
    return fontsRun;
  }

  function navigate(page: PageId): void {
    currentPage.value = page;
  }

  function toggleSidebar(): void {
    sidebarCollapsed.value = !sidebarCollapsed.value;
  }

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

  async function readMaximized(): Promise<void> {
    try {
      maximized.value = await api.appWindow.isMaximized();
    } catch (error) {
      console.error("读取窗口最大化状态失败", error);
    }
  }

  function minimizeWindow(): Promise<void> {
    return api.appWindow.minimize().then(
      () => undefined,
      (error: unknown) => console.error("最小化窗口失败", error),
    );
  }

  function toggleMaximizeWindow(): Promise<void> {
    return api.appWindow.toggleMaximize().then(
      () => undefined,
      (error: unknown) => console.error("切换窗口最大化失败", error),
    );
  }

  // Asks the window to close, which runs the close hook.
  function closeWindow(): Promise<void> {
    return api.appWindow.close().then(
      () => undefined,
      (error: unknown) => console.error("关闭窗口失败", error),
    );
  }

  return {
    trayReady,
    fonts,
    fontsLoading,
    fontsLoaded,
    fontsErrorValue,
    fontsError,
    loadFonts,
    version,
    currentPage,
    sidebarCollapsed,
    decorated,
    maximized,
    aboutOpen,
    aboutRequest,
    appUpdateBusy,
    quitting,
    navigate,
    toggleSidebar,
    openAbout,
    takeAboutRequest,
    closeAbout,
    readMaximized,
    minimizeWindow,
    toggleMaximizeWindow,
    closeWindow,
  };
});
