// Choosing the interface language: every value that names a language (a stored one, the configured
// preference, the system's "zh-CN" or "en-US") is read here and nowhere else.

export type Language = "zh" | "en";

export type LanguagePreference = Language | "system";

// Any value as the page's language: "en" is English, anything else Chinese (the dictionaries' first).
export function pageLanguage(value: unknown): Language {
  return value === "en" ? "en" : "zh";
}

// A stored or configured preference: "zh" or "en" as it is, any other value counts as "system".
export function languagePreference(value: unknown): LanguagePreference {
  return value === "zh" || value === "en" ? value : "system";
}

// The system language: the first of the web view's preferred languages, or its single language when it
// gives no list. Chinese of any region is "zh"; everything else, and nothing at all, is English.
export function resolveSystemLanguage(
  languages: readonly string[] | undefined,
  single?: string,
): Language {
  const first: unknown = languages && languages.length > 0 ? languages[0] : single;
  if (typeof first !== "string") return "en";
  return first.trim().toLowerCase().startsWith("zh") ? "zh" : "en";
}

// The system language as this page's browser reports it.
export function systemLanguage(): Language {
  if (typeof navigator === "undefined") return "en";
  return resolveSystemLanguage(navigator.languages, navigator.language);
}

// The document's language attribute for the page's language.
export function documentLanguage(lang: Language): "zh-CN" | "en" {
  return lang === "zh" ? "zh-CN" : "en";
}

// The configured preference ("system", "zh" or "en"); any other value counts as "system".
export function resolveLanguage(preference: unknown, systemLanguage: Language): Language {
  const value = languagePreference(preference);
  return value === "system" ? systemLanguage : value;
}

const collators = new Map<string, Intl.Collator>();

// Sorting names the way readers of the language expect (Chinese by pinyin); digit runs compare as
// numbers ("Phone 2" before "Phone 10"), letter case never counts. One collator per language and
// sensitivity, made on first use.
export function nameCollator(lang: unknown, sensitivity: "base" | "accent"): Intl.Collator {
  const locale = pageLanguage(lang) === "en" ? "en" : "zh-Hans";
  const cacheKey = `${locale}/${sensitivity}`;
  let collator = collators.get(cacheKey);
  if (!collator) {
    collator = new Intl.Collator(locale, { numeric: true, sensitivity });
    collators.set(cacheKey, collator);
  }
  return collator;
}
