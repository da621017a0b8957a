// The document's language attribute for the interface language.
import type { Language } from "../texts/translate";

export function documentLanguage(lang: Language): "zh-CN" | "en" {
  return lang === "zh" ? "zh-CN" : "en";
}
