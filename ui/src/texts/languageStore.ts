// The interface language. Its first value comes from the page's own storage (the language of the last
// run) or the system, so the first paint already speaks it; the configuration takes over once loaded.
import { defineStore } from "pinia";
import { ref } from "vue";
import { LANGUAGE_KEY, pageStorage, readStorage } from "../browser/storage";
import { pageLanguage, resolveLanguage, systemLanguage, type Language } from "./language";
import { translate, type TextKey, type TextParams, type Translate } from "./translate";

export function startLanguage(storage: Storage | undefined = pageStorage()): Language {
  return resolveLanguage(readStorage(storage, LANGUAGE_KEY), systemLanguage());
}

export const useLanguageStore = defineStore("language", () => {
  const lang = ref<Language>(startLanguage());

  // Reads `lang`, so a template or computed that calls it follows every language switch.
  const t: Translate = (key: TextKey, params?: TextParams | null) => translate(key, params, lang.value);

  // For code outside the pages (tray labels): the text in the language current at the call.
  const translateNow: Translate = (key, params) => translate(key, params, lang.value);

  function setLang(next: Language): void {
    lang.value = pageLanguage(next);
  }

  return { lang, t, translateNow, setLang };
});
