import { describe, expect, it } from "vitest";
import { documentLanguage, languagePreference, nameCollator, pageLanguage, resolveLanguage, resolveSystemLanguage } from "./language";

describe("language resolution", () => {
  it.each<[readonly string[] | undefined, string | undefined, "zh" | "en"]>([
    [["zh-TW"], undefined, "zh"],
    [["zh-CN", "en-US"], undefined, "zh"],
    [["  ZH-Hans  "], undefined, "zh"],
    [["EN-gb"], undefined, "en"],
    [["fr-FR"], undefined, "en"],
    [["fr-FR", "zh-CN"], "zh-CN", "en"],
    [[""], undefined, "en"],
    [undefined, "zh-CN", "zh"],
    [undefined, "de", "en"],
    [[], " zh ", "zh"],
    [undefined, undefined, "en"],
    [undefined, "", "en"],
  ])("takes %j (single %j) as the system language %j", (languages, single, language) => {
    expect(resolveSystemLanguage(languages, single)).toBe(language);
  });

  it.each<[unknown, "zh" | "en", "zh" | "en"]>([
    ["system", "zh", "zh"],
    ["system", "en", "en"],
    ["zh", "en", "zh"],
    ["en", "zh", "en"],
    ["fr", "zh", "zh"],
    ["EN", "zh", "zh"],
    [undefined, "en", "en"],
    [null, "zh", "zh"],
  ])("resolves the preference %j with system language %j to %j", (preference, system, language) => {
    expect(resolveLanguage(preference, system)).toBe(language);
  });

  it.each<[unknown, "zh" | "en", "zh" | "en" | "system", "zh-CN" | "en"]>([
    ["en", "en", "en", "en"],
    ["zh", "zh", "zh", "zh-CN"],
    ["system", "zh", "system", "zh-CN"],
    ["EN", "zh", "system", "zh-CN"],
    ["en-US", "zh", "system", "zh-CN"],
    ["", "zh", "system", "zh-CN"],
    [undefined, "zh", "system", "zh-CN"],
    [{ toString: () => "en" }, "zh", "system", "zh-CN"],
  ])("reads %j as the page language %j, the preference %j and the document language %j", (value, page, preference, tag) => {
    expect(pageLanguage(value)).toBe(page);
    expect(languagePreference(value)).toBe(preference);
    expect(documentLanguage(pageLanguage(value))).toBe(tag);
  });
});

describe("name collator", () => {
  const names = ["张三", "Phone 10", "阿明", "phone 2", "Émile", "emile", "北京"];

  it("sorts Chinese names by pinyin, English by letters, digit runs as numbers", () => {
    expect([...names].sort(nameCollator("zh", "base").compare)).toEqual(["阿明", "北京", "张三", "Émile", "emile", "phone 2", "Phone 10"]);
    expect(nameCollator("en", "base").compare("phone 2", "Phone 10")).toBeLessThan(0);
    expect(nameCollator("fr", "base")).toBe(nameCollator("zh", "base"));
  });

  it("keeps accents apart only when asked, never letter case", () => {
    expect(nameCollator("en", "base").compare("Émile", "emile")).toBe(0);
    expect(nameCollator("en", "accent").compare("Émile", "emile")).not.toBe(0);
    expect(nameCollator("en", "accent").compare("Emile", "emile")).toBe(0);
  });
});
