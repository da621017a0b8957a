import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createTestFrame } from "../testing/frame";
import { fail, ok } from "../testing/fakeHost";
import { useLanguageStore } from "../texts/languageStore";
import { useShellStore } from "./shellStore";

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("system fonts", () => {
  it("loads once per run with one call in flight, and again only on a refresh", async () => {
    const { host } = createTestFrame();
    const shell = useShellStore();
    host.hold("list_system_fonts");
    const first = shell.loadFonts();
    const joined = shell.loadFonts(true);
    expect(shell.fontsLoading).toBe(true);
    host.unhold("list_system_fonts");
    host.release(() => true);
    await Promise.all([first, joined]);
    expect(host.argsOf("list_system_fonts")).toEqual([{ refresh: false }]);
    expect(shell.fonts).toHaveLength(3);
    expect([shell.fontsLoaded, shell.fontsLoading]).toEqual([true, false]);

    await shell.loadFonts();
    expect(host.argsOf("list_system_fonts")).toHaveLength(1);
    await shell.loadFonts(true);
    expect(host.argsOf("list_system_fonts")).toEqual([{ refresh: false }, { refresh: true }]);
  });

  it("keeps a failure as the error text in the current language, and a later load clears it", async () => {
    const { host } = createTestFrame({ answers: { list_system_fonts: fail({ code: "error.internal", detail: "fontconfig" }) } });
    const shell = useShellStore();
    const language = useLanguageStore();
    language.setLang("en");
    await shell.loadFonts();
    expect(shell.fontsLoaded).toBe(false);
    expect(shell.fontsError).toBe("Internal error: fontconfig");
    language.setLang("zh");
    expect(shell.fontsError).toBe("内部错误：fontconfig");
    expect(vi.mocked(console.error).mock.calls.map((call) => call[0])).toEqual(["读取本机字体失败"]);

    host.answer("list_system_fonts", ok([]));
    await shell.loadFonts(true);
    expect([shell.fontsError, shell.fontsLoaded]).toEqual([null, true]);
  });
});

describe("about dialog and window", () => {
  it("hands the request to the dialog once", () => {
    createTestFrame();
    const shell = useShellStore();
    shell.openAbout({ mode: "check" });
    expect(shell.aboutOpen).toBe(true);
    expect(shell.takeAboutRequest()).toEqual({ mode: "check" });
    expect(shell.takeAboutRequest()).toBeNull();
    shell.closeAbout();
    expect(shell.aboutOpen).toBe(false);
  });

  it.each<[string, string, (shell: ReturnType<typeof useShellStore>) => Promise<void>]>([
    ["plugin:window|minimize", "最小化窗口失败", (shell) => shell.minimizeWindow()],
    ["plugin:window|toggle_maximize", "切换窗口最大化失败", (shell) => shell.toggleMaximizeWindow()],
    ["plugin:window|close", "关闭窗口失败", (shell) => shell.closeWindow()],
    ["plugin:window|is_maximized", "读取窗口最大化状态失败", (shell) => shell.readMaximized()],
  ])("a failed %s is logged", async (operation, text, run) => {
    createTestFrame({ answers: { [operation]: fail("no window") } });
    await run(useShellStore());
    expect(vi.mocked(console.error).mock.calls.map((call) => call[0])).toEqual([text]);
  });
});
