import { describe, expect, it } from "vitest";
import type { SystemFont } from "../core/types";
import { textsIn } from "../testing/environmentTexts";
import {
  chooseFontValue,
  currentFontLabel,
  filterFonts,
  fontStatusKey,
  type FontListState,
} from "./fontPicker";

const en = textsIn("en");
const zh = textsIn("zh");

const fonts: SystemFont[] = [
  { family: "DejaVu Sans", aliases: ["DejaVu Sans"], monospaced: false },
  { family: "DejaVu Sans Mono", aliases: ["DejaVu Sans Mono"], monospaced: true },
  { family: "Noto Sans CJK SC", aliases: ["Noto Sans CJK SC", "Noto Sans CJK SC Regular", "思源黑体"], monospaced: false },
  { family: "文泉驿正黑", aliases: ["文泉驿正黑", "WenQuanYi Zen Hei"], monospaced: false },
];

describe("the name a closed picker shows", () => {
  it.each<[string, string | null, "zh" | "en", string]>([
    ["no value", null, "en", "System default"],
    ["no value in Chinese", null, "zh", "系统默认"],
    ["a family in another case", "dejavu sans mono", "en", "DejaVu Sans Mono"],
    ["an alias, in English", "思源黑体", "en", "Noto Sans CJK SC"],
    ["the Chinese alias preferred in Chinese", "Noto Sans CJK SC", "zh", "思源黑体"],
    ["a font without a Chinese name in Chinese", "DejaVu Sans", "zh", "DejaVu Sans"],
    ["an uninstalled font in its stored form", "Comic Neue", "en", "Comic Neue"],
  ])("%s", (_, value, lang, label) => {
    expect(currentFontLabel(value, fonts, lang, lang === "zh" ? zh.t : en.t)).toBe(label);
  });
});

describe("status line", () => {
  const list = (overrides: Partial<FontListState>): FontListState => ({
    fonts,
    loaded: true,
    loading: false,
    error: null,
    ...overrides,
  });
  it.each<[string, string | null, FontListState, string | null]>([
    ["loaded, value found", "DejaVu Sans", list({}), null],
    ["first load", "Comic Neue", list({ fonts: [], loaded: false, loading: true }), "settings.fonts.loading"],
    ["a reload after a first load", "DejaVu Sans", list({ loading: true }), null],
    ["failed", "DejaVu Sans", list({ error: "无法读取字体" }), "settings.fonts.error"],
    ["an uninstalled stored font", "Comic Neue", list({}), "settings.fonts.unavailable"],
    ["an uninstalled font before the list is loaded", "Comic Neue", list({ fonts: [], loaded: false }), null],
    ["an empty list", null, list({ fonts: [] }), "settings.fonts.empty"],
  ])("%s", (_, value, state, key) => {
    expect(fontStatusKey(value, state)).toBe(key);
  });
});

describe("search", () => {
  it.each<[string, string[]]>([
    ["", ["DejaVu Sans", "DejaVu Sans Mono", "Noto Sans CJK SC", "文泉驿正黑"]],
    ["  MONO ", ["DejaVu Sans Mono"]],
    ["思源", ["Noto Sans CJK SC"]],
    ["zen hei", ["文泉驿正黑"]],
    ["helvetica", []],
  ])("%j", (query, families) => {
    expect(filterFonts(fonts, query).map((font) => font.family)).toEqual(families);
  });
});

describe("choosing a font", () => {
  it.each<[string, (name: string) => boolean, string]>([
    ["the family when usable", () => true, "Noto Sans CJK SC"],
    ["the first usable alias", (name) => name === "思源黑体", "思源黑体"],
    ["the family when none is usable", () => false, "Noto Sans CJK SC"],
  ])("%s", (_, usable, value) => {
    expect(chooseFontValue(fonts[2], usable)).toBe(value);
  });
});
