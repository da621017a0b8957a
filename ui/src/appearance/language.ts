// The document's language attribute for the interface language.
import type { Language } from "../texts/translate";
import { LANGUAGE_KEY, readText } from "./storage";

export function documentLanguage(lang: Language): "zh-CN" | "en" {
  return lang === "zh" ? "zh-CN" : "en";
}

export function isLanguage(value: unknown): value is Language {
  return value === "zh" || value === "en";
}

// The language kept in local storage by an earlier run: only "zh" and "en" count.
export function storedLanguage(storage: Storage | null): Language | null {
  const value = readText(storage, LANGUAGE_KEY);
  return isLanguage(value) ? value : null;
}
