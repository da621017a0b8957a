import { describe, expect, it, vi } from "vitest";
import { nextTick, ref } from "vue";
import type { AppConfig } from "../core/types";
import { sampleConfig } from "../testing/defaultAnswers";
import type { Language } from "../texts/language";
import { accentInk, accentShades, accentSolid, contrastRatio, parseHex, relativeLuminance } from "./colour";
import { AppearanceController, type AppearanceEnvironment } from "./controller";
import { fontPropertyText } from "./fonts";
import { startLanguage } from "../texts/languageStore";
import { normaliseScale, zoomFactor } from "./scale";
import { ACCENT_PRESETS, normaliseAccent } from "./theme";
import { watchAppearance } from "./wiring";

function memoryStorage(initial: Record<string, string> = {}): Storage {
  const items = new Map(Object.entries(initial));
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (key) => items.get(key) ?? null,
    key: (index) => Array.from(items.keys())[index] ?? null,
    removeItem: (key) => void items.delete(key),
    setItem: (key, value) => void items.set(key, String(value)),
  };
}

interface Rig {
  env: AppearanceEnvironment;
  root: HTMLElement;
  storage: Storage;
  zoom: ReturnType<typeof vi.fn>;
  transition: ReturnType<typeof vi.fn>;
  logged: string[];
  light: { value: boolean };
  reduced: { value: boolean };
}

function rig(stored: Record<string, string> = {}, options: { transitions?: boolean } = {}): Rig {
  const root = document.createElement("html");
  const storage = memoryStorage(stored);
  const zoom = vi.fn(async (_factor: number) => null);
  const transition = vi.fn((update: () => void) => update());
  const logged: string[] = [];
  const light = { value: false };
  const reduced = { value: false };
  const env: AppearanceEnvironment = {
    root,
    storage,
    setZoom: zoom,
    systemPrefersLight: () => light.value,
    reducedMotion: () => reduced.value,
    systemLanguage: () => "zh",
    startViewTransition: options.transitions === false ? undefined : transition,
    logError: (message) => logged.push(message),
  };
  return { env, root, storage, zoom, transition, logged, light, reduced };
}

function withUi(ui: Partial<AppConfig["ui"]>): AppConfig {
  const config = sampleConfig();
  return { ...config, ui: { ...config.ui, ...ui } };
}

describe("accent colour", () => {
  it.each([
    ["#6366f1", "#6366f1"],
    ["  #ABCDEF ", "#abcdef"],
    ["#F1C40F", "#f1c40f"],
    ["#abc", "#6366f1"],
    ["6366f1", "#6366f1"],
    ["#6366f1ff", "#6366f1"],
    ["#ggg000", "#6366f1"],
    ["", "#6366f1"],
    [null, "#6366f1"],
    [42, "#6366f1"],
  ])("normalises %j to %s", (input, expected) => {
    expect(normaliseAccent(input)).toBe(expected);
  });

  // Ink and shades of every preset in both themes, computed independently of this code.
  it.each([
    ["#6366f1", "#fff", "rgb(125, 127, 243)", "rgb(200, 201, 250)", "rgb(81, 84, 198)", "rgb(71, 73, 174)"],
    ["#1abc9c", "#000", "rgb(60, 198, 171)", "rgb(175, 232, 220)", "rgb(17, 120, 100)", "rgb(16, 114, 95)"],
    ["#2ecc71", "#000", "rgb(77, 212, 134)", "rgb(182, 237, 205)", "rgb(28, 123, 68)", "rgb(26, 116, 64)"],
    ["#3498db", "#000", "rgb(82, 167, 224)", "rgb(184, 219, 242)", "rgb(38, 111, 159)", "rgb(36, 106, 153)"],
    ["#9b59b6", "#fff", "rgb(173, 118, 195)", "rgb(220, 197, 229)", "rgb(127, 73, 149)", "rgb(112, 64, 131)"],
    ["#f1c40f", "#000", "rgb(243, 205, 51)", "rgb(250, 234, 171)", "rgb(132, 107, 8)", "rgb(122, 99, 8)"],
    ["#e67e22", "#000", "rgb(234, 145, 67)", "rgb(246, 210, 178)", "rgb(159, 87, 24)", "rgb(152, 84, 23)"],
    ["#e74c3c", "#000", "rgb(235, 103, 89)", "rgb(247, 192, 187)", "rgb(184, 60, 48)", "rgb(166, 55, 43)"],
  ])("%s: ink %s, dark hover %s and text %s, light hover %s and text %s", (hex, ink, darkHover, darkText, lightHover, lightText) => {
    const rgb = parseHex(hex)!;
    expect(accentInk(rgb)).toBe(ink);
    expect(accentShades(rgb, "dark")).toEqual({ hover: darkHover, text: darkText });
    expect(accentShades(rgb, "light")).toEqual({ hover: lightHover, text: lightText });
  });

  // Solid accent fills keep the ink at 4.6:1 or more; only the default indigo needs a nudge.
  it.each([
    ["#6366f1", "rgb(97, 100, 237)", "rgb(88, 90, 213)"],
    ["#1abc9c", "rgb(26, 188, 156)", "rgb(49, 195, 166)"],
    ["#9b59b6", "rgb(155, 89, 182)", "rgb(140, 80, 164)"],
    ["#f1c40f", "rgb(241, 196, 15)", "rgb(242, 202, 39)"],
    ["#e74c3c", "rgb(231, 76, 60)", "rgb(233, 94, 80)"],
  ])("%s fills solid surfaces with %s, hovered %s", (hex, solid, solidHover) => {
    expect(accentSolid(parseHex(hex)!)).toEqual({ solid, solidHover });
  });

  it("covers the eight presets", () => {
    expect(ACCENT_PRESETS.map((preset) => preset.value)).toEqual([
      "#6366f1", "#1abc9c", "#2ecc71", "#3498db", "#9b59b6", "#f1c40f", "#e67e22", "#e74c3c",
    ]);
  });

  it("follows the WCAG definitions at the luminance bounds", () => {
    expect(relativeLuminance([0, 0, 0])).toBe(0);
    expect(relativeLuminance([255, 255, 255])).toBeCloseTo(1, 10);
    expect(contrastRatio([0, 0, 0], [255, 255, 255])).toBeCloseTo(21, 10);
    expect(contrastRatio([255, 255, 255], [0, 0, 0])).toBeCloseTo(21, 10);
  });

  // Any colour: text shades reach 4.6 against the panel, whatever the accent (pure greys included).
  it.each(["#000000", "#ffffff", "#777777", "#00ff00", "#0000ff", "#123456"])("keeps %s readable", (hex) => {
    for (const [theme, panel] of [["dark", [23, 27, 34]], ["light", [255, 255, 255]]] as const) {
      const { hover, text } = accentShades(parseHex(hex)!, theme);
      for (const shade of [hover, text]) {
        const [r, g, b] = shade.match(/\d+/g)!.map(Number);
        expect(shade).toMatch(/^rgb\(\d+, \d+, \d+\)$/);
        // rounding to whole components may cost a hair of contrast
        expect(contrastRatio([r, g, b], panel)).toBeGreaterThan(4.55);
      }
    }
  });
});

describe("theme application", () => {
  it("writes the theme and the accent's properties on the root", () => {
    const { env, root } = rig();
    new AppearanceController(env).applyTheme({ theme: "light", accent: " #F1C40F" });
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(root.style.getPropertyValue("--accent")).toBe("#f1c40f");
    expect(root.style.getPropertyValue("--accent-ink")).toBe("#000");
    expect(root.style.getPropertyValue("--accent-hover")).toBe("rgb(132, 107, 8)");
    expect(root.style.getPropertyValue("--accent-text")).toBe("rgb(122, 99, 8)");
  });

  it("resolves system to the system's scheme and anything unknown to system", () => {
    const r = rig();
    const controller = new AppearanceController(r.env);
    r.light.value = true;
    expect(controller.applyTheme({ theme: "system" })?.effective).toBe("light");
    expect(controller.applyTheme({ theme: "sepia" as never })).toBeNull(); // same pair: system, default accent
    r.light.value = false;
    expect(controller.applyTheme({ theme: "sepia" as never }, true)?.effective).toBe("dark");
  });

  it("animates only a change of the effective theme after the first, when motion is allowed", () => {
    const r = rig();
    const controller = new AppearanceController(r.env);
    controller.applyTheme({ theme: "dark" });
    expect(r.transition).not.toHaveBeenCalled(); // the first application never animates
    controller.applyTheme({ theme: "light" });
    expect(r.transition).toHaveBeenCalledTimes(1);
    expect(r.root.getAttribute("data-theme")).toBe("light");
    controller.applyTheme({ theme: "light", accent: "#e74c3c" }); // same effective theme
    expect(r.transition).toHaveBeenCalledTimes(1);
    r.reduced.value = true;
    controller.applyTheme({ theme: "dark", accent: "#e74c3c" });
    expect(r.transition).toHaveBeenCalledTimes(1);
    expect(r.root.getAttribute("data-theme")).toBe("dark");
  });

  it("takes the configuration's first theme without a cross-fade after the start's guess, and animates what follows", () => {
    const r = rig();
    const controller = new AppearanceController(r.env);
    controller.applyTheme(null); // page start: no configuration yet, the system's dark scheme
    expect(r.root.getAttribute("data-theme")).toBe("dark");
    controller.applyTheme({ theme: "light" });
    expect(r.transition).not.toHaveBeenCalled();
    expect(r.root.getAttribute("data-theme")).toBe("light");
    controller.applyTheme({ theme: "dark" });
    expect(r.transition).toHaveBeenCalledTimes(1);
    expect(r.root.getAttribute("data-theme")).toBe("dark");
  });

  it("applies at once where the page has no view transition or it throws", () => {
    const plain = rig({}, { transitions: false });
    const controller = new AppearanceController(plain.env);
    controller.applyTheme({ theme: "dark" });
    controller.applyTheme({ theme: "light" });
    expect(plain.root.getAttribute("data-theme")).toBe("light");

    const throwing = rig();
    throwing.transition.mockImplementation(() => {
      throw new Error("busy");
    });
    const other = new AppearanceController(throwing.env);
    other.applyTheme({ theme: "dark" });
    other.applyTheme({ theme: "light" });
    expect(throwing.root.getAttribute("data-theme")).toBe("light");
  });
});

describe("scale", () => {
  it.each([
    ["100", "100", 1],
    ["115", "115", 1.15],
    ["130", "130", 1.3],
    ["150", "150", 1.5],
    ["120", "100", 1],
    [130, "100", 1],
    [null, "100", 1],
  ])("reads %j as %s with zoom %d", (value, scale, factor) => {
    expect(normaliseScale(value)).toBe(scale);
    expect(zoomFactor(normaliseScale(value))).toBe(factor);
  });

  it("applies a valid stored scale at start and leaves the zoom alone without one", async () => {
    const stored = rig({ "vantrel-ui-scale": "130" });
    await new AppearanceController(stored.env).applyStoredScale();
    expect(stored.zoom.mock.calls).toEqual([[1.3]]);

    for (const value of [undefined, "120", "garbage"]) {
      const r = rig(value === undefined ? {} : { "vantrel-ui-scale": value });
      const controller = new AppearanceController(r.env);
      await controller.applyStoredScale();
      await controller.applyConfiguredScale("100"); // counts as applied already
      expect(r.zoom).not.toHaveBeenCalled();
    }
  });

  it("applies a configured scale once per value, treating 120 as 100, and stores it", async () => {
    const r = rig();
    const controller = new AppearanceController(r.env);
    await controller.applyStoredScale();
    await controller.applyConfiguredScale("150");
    await controller.applyConfiguredScale("150");
    await controller.applyConfiguredScale("120");
    expect(r.zoom.mock.calls).toEqual([[1.5], [1]]);
    expect(r.storage.getItem("vantrel-ui-scale")).toBe("100");
  });

  it("retries a failed zoom at the next configuration change, with the same or another value", async () => {
    const r = rig();
    r.zoom.mockRejectedValueOnce("zoom refused").mockRejectedValueOnce("zoom refused");
    const controller = new AppearanceController(r.env);
    await controller.applyStoredScale();
    await controller.applyConfiguredScale("130");
    expect(r.logged).toEqual(["设置界面缩放失败"]);
    await controller.applyConfiguredScale("130"); // same value: tried again, fails again
    await controller.applyConfiguredScale("115"); // another value
    await controller.applyConfiguredScale("115");
    expect(r.zoom.mock.calls).toEqual([[1.3], [1.3], [1.15]]);
    expect(r.logged).toHaveLength(2);
  });
});

describe("fonts", () => {
  it.each([
    ["Noto Sans", "sans", '"Noto Sans", var(--font-sans-default)'],
    ["JetBrains Mono", "mono", '"JetBrains Mono", var(--font-mono-default)'],
    ['My "Quoted" Font', "sans", '"My \\"Quoted\\" Font", var(--font-sans-default)'],
    ["Back\\slash", "mono", '"Back\\\\slash", var(--font-mono-default)'],
    ['x"); } body { color: red', "sans", '"x\\"); } body { color: red", var(--font-sans-default)'],
    ["思源黑体", "sans", '"思源黑体", var(--font-sans-default)'],
    ["Tab\tFont", "sans", null],
    ["Line\nBreak", "sans", null],
    ["Del\u007f", "mono", null],
    ["   ", "sans", null],
    ["", "sans", null],
    [null, "mono", null],
  ] as const)("%j in the %s slot gives %j", (family, slot, expected) => {
    expect(fontPropertyText(family, slot)).toBe(expected);
  });

  it("applies the stored pair at start without writing it, and a configured pair with writing", () => {
    const stored = JSON.stringify({ uiFont: "Noto Sans", codeFont: 12 });
    const r = rig({ "vantrel-ui-fonts": stored });
    const controller = new AppearanceController(r.env);
    const setItem = vi.spyOn(r.storage, "setItem");
    controller.applyStoredFonts();
    expect(r.root.style.getPropertyValue("--font-sans")).toBe('"Noto Sans", var(--font-sans-default)');
    expect(r.root.style.getPropertyValue("--font-mono")).toBe("");
    expect(setItem).not.toHaveBeenCalled();

    controller.applyFonts({ uiFont: "Noto Sans", codeFont: "Tab\tMono" }, true);
    expect(r.root.style.getPropertyValue("--font-mono")).toBe("");
    expect(JSON.parse(r.storage.getItem("vantrel-ui-fonts")!)).toEqual({ uiFont: "Noto Sans", codeFont: "Tab\tMono" });

    controller.applyFonts({ uiFont: null, codeFont: null }, true);
    expect(r.root.style.getPropertyValue("--font-sans")).toBe("");
  });

  it("ignores a stored pair that is no JSON", () => {
    const r = rig({ "vantrel-ui-fonts": "{oops" });
    new AppearanceController(r.env).applyStoredFonts();
    expect(r.root.getAttribute("style")).toBeNull();
  });
});

describe("language", () => {
  // The language store's first value, which this module shows on the document.
  it.each([
    ["zh", "zh"],
    ["en", "en"],
    ["fr", "SYSTEM"],
    ["", "SYSTEM"],
    ['"en"', "SYSTEM"],
  ])("a stored %j starts as %s", (value, expected) => {
    // a Chinese system, so a value that is ignored shows as "zh" rather than the English fallback
    const languages = vi.spyOn(navigator, "languages", "get").mockReturnValue(["zh-TW", "en"]);
    expect(startLanguage(memoryStorage({ "vantrel-ui-lang": value }))).toBe(expected === "SYSTEM" ? "zh" : expected);
    languages.mockRestore();
  });

  it("shows the language on the document and stores it", () => {
    const r = rig();
    const controller = new AppearanceController(r.env);
    controller.showLanguage("zh");
    expect(r.root.getAttribute("lang")).toBe("zh-CN");
    controller.showLanguage("en");
    expect(r.root.getAttribute("lang")).toBe("en");
    expect(r.storage.getItem("vantrel-ui-lang")).toBe("en");
  });

  it("applies a configured language only when it changes, resolving system anew", () => {
    const controller = new AppearanceController(rig().env); // the system language is zh
    expect(controller.configuredLanguageChange("en")).toBe("en");
    expect(controller.configuredLanguageChange("en")).toBeNull();
    expect(controller.configuredLanguageChange("system")).toBe("zh");
    expect(controller.configuredLanguageChange("klingon")).toBeNull(); // counts as system, unchanged
    expect(controller.configuredLanguageChange("zh")).toBe("zh");
  });
});

describe("watching the stores", () => {
  function watched(stored: Record<string, string> = {}) {
    const r = rig(stored);
    const config = ref<AppConfig | null>(null);
    const lang = ref<Language>("en");
    const scheme = new EventTarget() as MediaQueryList;
    const controller = new AppearanceController(r.env);
    const stop = watchAppearance(
      { setWebviewZoom: r.env.setZoom as never },
      { config: () => config.value, language: () => lang.value, setLanguage: (next) => (lang.value = next) },
      controller,
      scheme,
    );
    return { ...r, config, lang, scheme, stop, controller };
  }

  it("applies the defaults before the configuration and the configuration once it is loaded", async () => {
    const w = watched();
    expect(w.root.getAttribute("data-theme")).toBe("dark");
    expect(w.root.getAttribute("lang")).toBe("en");
    w.config.value = withUi({ language: "zh", theme: "light", accent: "#E67E22", uiScale: "115", uiFont: "Noto Sans" });
    await nextTick();
    await nextTick();
    expect(w.lang.value).toBe("zh");
    expect(w.root.getAttribute("lang")).toBe("zh-CN");
    expect(w.root.getAttribute("data-theme")).toBe("light");
    expect(w.root.style.getPropertyValue("--accent")).toBe("#e67e22");
    expect(w.zoom.mock.calls).toEqual([[1.15]]);
    expect(w.root.style.getPropertyValue("--font-sans")).toBe('"Noto Sans", var(--font-sans-default)');
    w.stop();
  });

  it("follows an edit inside the configuration and a change of the system's scheme under system", async () => {
    const w = watched();
    w.config.value = withUi({ theme: "system" });
    await nextTick();
    expect(w.root.getAttribute("data-theme")).toBe("dark");
    w.light.value = true;
    w.scheme.dispatchEvent(new Event("change"));
    expect(w.root.getAttribute("data-theme")).toBe("light");

    w.config.value!.ui.theme = "dark"; // an edit in place
    await nextTick();
    expect(w.root.getAttribute("data-theme")).toBe("dark");
    w.light.value = false;
    w.scheme.dispatchEvent(new Event("change"));
    w.light.value = true;
    w.scheme.dispatchEvent(new Event("change")); // not under system: ignored
    expect(w.root.getAttribute("data-theme")).toBe("dark");

    w.stop();
    w.config.value!.ui.theme = "light";
    await nextTick();
    expect(w.root.getAttribute("data-theme")).toBe("dark");
  });

  it("leaves the language store alone until a configuration names a language", async () => {
    const w = watched();
    w.lang.value = "zh";
    await nextTick();
    expect(w.root.getAttribute("lang")).toBe("zh-CN");
    expect(w.storage.getItem("vantrel-ui-lang")).toBe("zh");
    w.config.value = withUi({ language: "system" }); // the rig's system language is zh
    await nextTick();
    expect(w.lang.value).toBe("zh");
    w.config.value = withUi({ language: "en" });
    await nextTick();
    await nextTick();
    expect(w.lang.value).toBe("en");
    expect(w.root.getAttribute("lang")).toBe("en");
    w.stop();
  });
});
