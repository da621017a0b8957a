import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createTestFrame } from "../testing/frame";
import { fail, ok } from "../testing/fakeHost";
import { useLanguageStore } from "../texts/languageStore";
import { useFontsStore } from "./fontsStore";

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("system fonts", () => {
  it("loads once per run with one call in flight, and again only on a refresh", async () => {
    const { host } = createTestFrame();
    const fonts = useFontsStore();
    host.hold("list_system_fonts");
    const first = fonts.loadFonts();
    const joined = fonts.loadFonts(true);
    expect(fonts.fontsLoading).toBe(true);
    host.unhold("list_system_fonts");
    host.release(() => true);
    await Promise.all([first, joined]);
    expect(host.argsOf("list_system_fonts")).toEqual([{ refresh: false }]);
    expect(fonts.fonts).toHaveLength(3);
    expect([fonts.fontsLoaded, fonts.fontsLoading]).toEqual([true, false]);

    await fonts.loadFonts();
    expect(host.argsOf("list_system_fonts")).toHaveLength(1);
    await fonts.loadFonts(true);
    expect(host.argsOf("list_system_fonts")).toEqual([{ refresh: false }, { refresh: true }]);
  });

  it("keeps a failure as the error text in the current language, and a later load clears it", async () => {
    const { host } = createTestFrame({ answers: { list_system_fonts: fail({ code: "error.internal", detail: "fontconfig" }) } });
    const fonts = useFontsStore();
    const language = useLanguageStore();
    language.setLang("en");
    await fonts.loadFonts();
    expect(fonts.fontsLoaded).toBe(false);
    expect(fonts.fontsError).toBe("Internal error: fontconfig");
    language.setLang("zh");
    expect(fonts.fontsError).toBe("内部错误：fontconfig");
    expect(vi.mocked(console.error).mock.calls.map((call) => call[0])).toEqual(["读取本机字体失败"]);

    host.answer("list_system_fonts", ok([]));
    await fonts.loadFonts(true);
    expect([fonts.fontsError, fonts.fontsLoaded]).toEqual([null, true]);
  });
});
