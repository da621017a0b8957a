// The system's fonts, which the font pickers offer.
import { defineStore } from "pinia";
import { computed, ref, shallowRef } from "vue";
import { useApi } from "../core/useApi";
import type { SystemFont } from "../core/types";
import { errorText } from "../texts/errorText";
import { useLanguageStore } from "../texts/languageStore";

export const useFontsStore = defineStore("fonts", () => {
  const api = useApi();
  const language = useLanguageStore();

  const fonts = shallowRef<SystemFont[]>([]);
  const fontsLoading = ref(false);
  const fontsLoaded = ref(false);
  const fontsErrorValue = shallowRef<unknown>(null);
  const fontsError = computed(() =>
    fontsErrorValue.value === null ? null : errorText(fontsErrorValue.value, language.t),
  );
  let fontsRun: Promise<void> | null = null;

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

  return { fonts, fontsLoading, fontsLoaded, fontsErrorValue, fontsError, loadFonts };
});
