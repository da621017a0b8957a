// The interface language. Its first value comes from the page's own storage (the language of the last
// run) or the system, so the first paint already speaks it; the configuration takes over once loaded.
import { defineStore } from "pinia";
import { ref } from "vue";
import { LANGUAGE_KEY, pageStorage, readStorage } from "../browser/storage";
import { resolveSystemLanguage, translate, type Language, type TextKey, type TextParams } from "./translate";

export function systemLanguage(): Language {
  if (typeof navigator === "undefined") return "en";
  return resolveSystemLanguage(navigator.languages, navigator.language);
}

export function startLanguage(storage: Storage | undefined = pageStorage()): Language {
  const stored = readStorage(storage, LANGUAGE_KEY);
  return stored === "zh" || stored === "en" ? stored : systemLanguage();
}

export const useLanguageStore = defineStore("language", () => {
  const lang = ref<Language>(startLanguage());

  // Reads `lang`, so a template or computed that calls it follows every language switch.
  function t(key: TextKey | (string & {}), params?: TextParams | null): string {
    return translate(key, params, lang.value);
  }

  // For code outside the pages (tray labels): the text in the language current at the call.
  function translateNow(key: TextKey | (string & {}), params?: TextParams | null): string {
    return translate(key, params, lang.value);
  }

  function setLang(next: Language): void {
    lang.value = next === "en" ? "en" : "zh";
  }

  return { lang, t, translateNow, setLang };
});
