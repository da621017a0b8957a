// The interface language. Its first value comes from the page's own storage (the language of the last
// run) or the system, so the first paint already speaks it; the configuration takes over once loaded.
import { defineStore } from "pinia";
import { ref, shallowRef } from "vue";
import { LANGUAGE_KEY, pageStorage, readStorage } from "../browser/storage";
import { pageLanguage, resolveLanguage, systemLanguage, type Language } from "./language";
import type { LaterTexts } from "./later";
import { setLaterTexts, translate, type TextKey, type TextParams, type Translate } from "./translate";

// The later texts as `t` sees them: a text asked for before they have loaded shows its key, and its
// text once they arrive. One for the page, not per store: the frame's later parts load them.
const laterTexts = shallowRef<LaterTexts | null>(null);

export function installLaterTexts(texts: LaterTexts | null): void {
  setLaterTexts(texts);
  laterTexts.value = texts;
}

// Loads the texts of the pages and dialogs that come after the first paint (one chunk, both languages).
export function loadLaterTexts(): Promise<void> {
  return import("./later").then(({ LATER_TEXTS }) => installLaterTexts(LATER_TEXTS));
}

// A later part's loader that ends once both the part and the later texts have loaded. A failed texts
// chunk does not keep the part from being built: its texts then show their keys.
export function withLaterTexts<T>(load: () => Promise<T>): () => Promise<T> {
  return () => Promise.all([load(), loadLaterTexts().catch(() => undefined)]).then(([part]) => part);
}

export function startLanguage(storage: Storage | undefined = pageStorage()): Language {
  return resolveLanguage(readStorage(storage, LANGUAGE_KEY), systemLanguage());
}

export const useLanguageStore = defineStore("language", () => {
  const lang = ref<Language>(startLanguage());

  // Reads `lang` and the later texts, so a template or computed that calls it follows every language
  // switch and the later texts' arrival.
  const t: Translate = (key: TextKey, params?: TextParams | null) => {
    void laterTexts.value;
    return translate(key, params, lang.value);
  };

  // For code outside the pages (tray labels): the text in the language current at the call.
  const translateNow: Translate = (key, params) => translate(key, params, lang.value);

  function setLang(next: Language): void {
    lang.value = pageLanguage(next);
  }

  return { lang, t, translateNow, setLang };
});
