// The font picker's rules: the name it shows, its status line, the search and the value a choice
// writes. The shared drop-down list does the keys and the placement.
import type { SystemFont } from "../core/types";
import type { Language } from "../texts/language";
import type { TextKey, Translate } from "../texts/translate";

const CJK = /[\u3400-\u9fff]/;

const names = (font: SystemFont): string[] => [font.family, ...(Array.isArray(font.aliases) ? font.aliases : [])];

// The listed font whose family or one of whose aliases is the value, ignoring case.
export function findFont(value: string | null, fonts: readonly SystemFont[]): SystemFont | undefined {
  if (!value) return undefined;
  const wanted = value.toLowerCase();
  return fonts.find((font) => names(font).some((name) => name.toLowerCase() === wanted));
}

// In Chinese a font is called by its first Chinese name when it has one.
export function fontDisplayName(font: SystemFont, lang: Language): string {
  if (lang === "zh") {
    const chinese = names(font).find((name) => CJK.test(name));
    if (chinese) return chinese;
  }
  return font.family;
}

// What the closed picker shows for the stored value.
export function currentFontLabel(
  value: string | null,
  fonts: readonly SystemFont[],
  lang: Language,
  t: Translate,
): string {
  if (!value) return t("settings.fonts.systemDefault");
  const font = findFont(value, fonts);
  return font ? fontDisplayName(font, lang) : value;
}

export interface FontListState {
  fonts: readonly SystemFont[];
  loaded: boolean;
  loading: boolean;
  error: string | null;
}

export function fontStatusKey(value: string | null, list: FontListState): TextKey | null {
  if (list.error) return "settings.fonts.error";
  if (list.loading && !list.loaded) return "settings.fonts.loading";
  if (value && list.loaded && !findFont(value, list.fonts)) return "settings.fonts.unavailable";
  if (list.loaded && list.fonts.length === 0) return "settings.fonts.empty";
  return null;
}

export function filterFonts(fonts: readonly SystemFont[], query: string): SystemFont[] {
  const wanted = query.trim().toLowerCase();
  if (!wanted) return [...fonts];
  return fonts.filter((font) => names(font).some((name) => name.toLowerCase().includes(wanted)));
}

// The first of the family and its aliases that the web view can draw, else the family.
export function chooseFontValue(font: SystemFont, usable: (name: string) => boolean): string {
  return names(font).find((name) => usable(name)) ?? font.family;
}
