// Applies the view preferences to the page and remembers, for this page run, what it applied last, so
// each preference is applied only when it changes. Everything it touches comes in through
// `AppearanceEnvironment`, so tests hand it a fake document, storage and zoom.
import type { AppConfig } from "../core/types";
import { documentLanguage, languagePreference, resolveLanguage, type Language } from "../texts/language";
import { accentInk, accentShades, accentSolid, parseHex, type EffectiveTheme } from "./colour";
import { fontPairOf, fontPropertyText, sameFontPair, type FontPair } from "./fonts";
import { isScale, normaliseScale, zoomFactor, type UiScale } from "./scale";
import { FONTS_KEY, LANGUAGE_KEY, SCALE_KEY, readStorage, writeStorage } from "../browser/storage";
import { effectiveTheme, normaliseAccent, normaliseTheme, type ThemePreference } from "./theme";

export interface AppearanceEnvironment {
  root: HTMLElement;
  storage: Storage | undefined;
  setZoom(factor: number): Promise<unknown>;
  systemPrefersLight(): boolean;
  reducedMotion(): boolean;
  systemLanguage(): Language;
  // The page's view transition, when it has one.
  startViewTransition?: (update: () => void) => unknown;
  logError(message: string, error?: unknown): void;
}

type UiPart = Partial<Pick<AppConfig["ui"], "theme" | "accent" | "uiScale" | "language" | "uiFont" | "codeFont">>;

export interface AppliedTheme {
  theme: ThemePreference;
  accent: string;
  effective: EffectiveTheme;
}

export class AppearanceController {
  private themePair: { theme: ThemePreference; accent: string } | null = null;
  private effective: EffectiveTheme | null = null;
  // A theme from the configuration has been applied in this page run.
  private configuredTheme = false;
  private appliedScale: UiScale | null = null;
  private configuredScale: UiScale | null = null;
  private fonts: FontPair | null = null;
  private configuredLanguage: string | null = null;

  constructor(private readonly env: AppearanceEnvironment) {}

  // The language store took a value.
  showLanguage(lang: Language): void {
    this.env.root.setAttribute("lang", documentLanguage(lang));
    writeStorage(this.env.storage, LANGUAGE_KEY, lang);
  }

  // The language the configuration asks for, or null when it asks for nothing new in this run.
  configuredLanguageChange(preference: unknown): Language | null {
    const value = languagePreference(preference);
    if (value === this.configuredLanguage) return null;
    this.configuredLanguage = value;
    return resolveLanguage(value, this.env.systemLanguage());
  }

  // Theme and accent; `force` re-applies an unchanged pair (the system's colour scheme changed). No
  // `ui` means the configuration has not been read yet.
  applyTheme(ui: UiPart | null | undefined, force = false): AppliedTheme | null {
    const theme = normaliseTheme(ui?.theme);
    const accent = normaliseAccent(ui?.accent);
    const configured = this.configuredTheme;
    if (ui) this.configuredTheme = true;
    if (!force && this.themePair?.theme === theme && this.themePair.accent === accent) return null;
    this.themePair = { theme, accent };
    const effective = effectiveTheme(theme, this.env.systemPrefersLight());
    // The configuration's first theme replaces the start's guess without a cross-fade: at page start
    // WebKitGTK can hold a view transition, and with it every animation and the page's new look, for
    // many seconds on a busy machine.
    const animate =
      configured &&
      this.effective !== null &&
      this.effective !== effective &&
      typeof this.env.startViewTransition === "function" &&
      !this.env.reducedMotion();
    this.effective = effective;
    const write = () => this.writeTheme(effective, accent);
    if (animate) {
      try {
        this.env.startViewTransition!(write);
      } catch {
        write();
      }
    } else {
      write();
    }
    return { theme, accent, effective };
  }

  private writeTheme(effective: EffectiveTheme, accent: string): void {
    const rgb = parseHex(accent)!;
    const shades = accentShades(rgb, effective);
    const root = this.env.root;
    root.setAttribute("data-theme", effective);
    root.style.setProperty("--accent", accent);
    root.style.setProperty("--accent-ink", accentInk(rgb));
    root.style.setProperty("--accent-hover", shades.hover);
    root.style.setProperty("--accent-text", shades.text);
    const solid = accentSolid(rgb);
    root.style.setProperty("--accent-solid", solid.solid);
    root.style.setProperty("--accent-solid-hover", solid.solidHover);
  }

  // Applies a scale value; resolves once the zoom is set or has failed.
  async applyScale(value: unknown): Promise<void> {
    const scale = normaliseScale(value);
    if (scale === this.appliedScale) return;
    this.appliedScale = scale;
    writeStorage(this.env.storage, SCALE_KEY, scale);
    try {
      await this.env.setZoom(zoomFactor(scale));
    } catch (error) {
      // Forgotten, so the next configuration change tries again even with the same value.
      if (this.appliedScale === scale) this.appliedScale = null;
      this.configuredScale = null;
      this.env.logError("设置界面缩放失败", error);
    }
  }

  // A loaded configuration's scale, applied when it differs from the last one seen.
  applyConfiguredScale(value: unknown): Promise<void> {
    const scale = normaliseScale(value);
    if (scale === this.configuredScale) return Promise.resolve();
    this.configuredScale = scale;
    return this.applyScale(scale);
  }

  // The stored scale at page start; without a valid one "100" counts as applied and the zoom stays.
  applyStoredScale(): Promise<void> {
    const stored = readStorage(this.env.storage, SCALE_KEY);
    if (isScale(stored)) return this.applyScale(stored);
    this.appliedScale = "100";
    return Promise.resolve();
  }

  applyFonts(pair: FontPair, write: boolean): void {
    if (this.fonts && sameFontPair(this.fonts, pair)) return;
    this.fonts = pair;
    this.setFontProperty("--font-sans", fontPropertyText(pair.uiFont, "sans"));
    this.setFontProperty("--font-mono", fontPropertyText(pair.codeFont, "mono"));
    if (write) writeStorage(this.env.storage, FONTS_KEY, JSON.stringify({ uiFont: pair.uiFont, codeFont: pair.codeFont }));
  }

  applyStoredFonts(): void {
    const text = readStorage(this.env.storage, FONTS_KEY);
    if (text === null) return;
    let stored: unknown;
    try {
      stored = JSON.parse(text);
    } catch {
      return; // unreadable: the default stacks stay
    }
    this.applyFonts(fontPairOf(stored), false);
  }

  private setFontProperty(name: string, text: string | null): void {
    if (text === null) this.env.root.style.removeProperty(name);
    else this.env.root.style.setProperty(name, text);
  }

  // Everything a loaded configuration asks of the page except the language, which goes to the store.
  applyConfig(config: AppConfig): Promise<void> {
    this.applyTheme(config.ui);
    this.applyFonts(fontPairOf(config.ui), true);
    return this.applyConfiguredScale(config.ui?.uiScale);
  }
}
