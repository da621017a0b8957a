import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createTestFrame } from "../testing/frame";
import { startLanguage, useLanguageStore } from "./languageStore";

function systemLanguages(languages: string[], language = languages[0] ?? "") {
  vi.spyOn(navigator, "languages", "get").mockReturnValue(languages);
  vi.spyOn(navigator, "language", "get").mockReturnValue(language);
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("language store", () => {
  it.each<[string, string | null, string[], string]>([
    ["stored Chinese", "zh", ["en-US"], "zh"],
    ["stored English", "en", ["zh-CN"], "en"],
    ["a stored value that is no language gives the system's", "fr", ["zh-TW"], "zh"],
    ["nothing stored gives the system's", null, ["EN-gb"], "en"],
    ["a system language that is neither gives English", null, ["fr-FR"], "en"],
    ["no system language gives English", null, [], "en"],
  ])("%s", (_, stored, languages, expected) => {
    if (stored !== null) localStorage.setItem("vantrel-ui-lang", stored);
    systemLanguages(languages);
    expect(startLanguage()).toBe(expected);
  });

  it("translates in the current language and follows a switch", () => {
    localStorage.setItem("vantrel-ui-lang", "en");
    createTestFrame();
    const language = useLanguageStore();
    expect(language.t("topbar.online", { count: 3 })).toBe("3 online");
    language.setLang("zh");
    expect(language.t("topbar.online", { count: 3 })).toBe("3 在线");
    expect(language.translateNow("tray.menu.quit")).toBe("退出");
  });
});
