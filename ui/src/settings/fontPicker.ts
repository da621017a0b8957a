// The font picker's rules: the name it shows, its status line, the search, the value a choice writes,
// the highlight keys and where its list opens.
import type { SystemFont } from "../core/types";
import type { Language, TextKey } from "../texts/translate";
import type { Translate } from "../environment/display";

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

export type HighlightKey = "ArrowUp" | "ArrowDown" | "Home" | "End";

// The list holds the system default entry first, so `count` is the matches plus one.
export function moveHighlight(index: number, key: HighlightKey, count: number): number {
  if (count <= 0) return 0;
  switch (key) {
    case "ArrowUp":
      return Math.max(0, index - 1);
    case "ArrowDown":
      return Math.min(count - 1, index + 1);
    case "Home":
      return 0;
    case "End":
      return count - 1;
  }
}

const LIST_LIMIT = 280;
const MIN_ROOM = 140;

export interface ListPlacement {
  upward: boolean;
  maxHeight: number;
}

// `below` and `above` are the room inside the nearest scrolling ancestor, margins already taken off.
export function listPlacement(below: number, above: number, contentHeight: number): ListPlacement {
  const upward = below < Math.min(contentHeight, LIST_LIMIT) && above > below;
  const room = upward ? above : below;
  return { upward, maxHeight: Math.min(contentHeight, Math.max(room, MIN_ROOM)) };
}
