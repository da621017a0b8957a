import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { computed } from "vue";
import { createTestFrame } from "../testing/frame";
import { LATER_TEXTS } from "./later";
import { installLaterTexts, loadLaterTexts, startLanguage, useLanguageStore } from "./languageStore";
import { isTextKey } from "./translate";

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

describe("the later texts", () => {
  afterEach(() => installLaterTexts(LATER_TEXTS));

  it("show once they load: a text asked for before shows its key, then its text, in either language", async () => {
    installLaterTexts(null);
    localStorage.setItem("vantrel-ui-lang", "en");
    createTestFrame();
    const language = useLanguageStore();
    const title = computed(() => language.t("settings.sessions.noOutput"));
    const start = computed(() => language.t("topbar.online", { count: 2 }));
    expect(title.value).toBe("settings.sessions.noOutput");
    expect(start.value).toBe("2 online");
    // A code the core sends maps to its text before the later texts are there; a later key does not yet.
    expect(isTextKey("wireless.pairFailed")).toBe(true);
    expect(isTextKey("about.update.checkingTitle")).toBe(false);

    await loadLaterTexts();
    expect(title.value).toBe("(No output yet)");
    expect(isTextKey("about.update.checkingTitle")).toBe(true);
    language.setLang("zh");
    expect(title.value).toBe("（该会话暂无输出）");
  });
});
