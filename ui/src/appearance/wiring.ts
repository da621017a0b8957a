// The page's appearance: one controller per page run, applied at page start from local storage and then
// kept in step with the configuration and language stores and the system's colour scheme.
import { watch } from "vue";
import type { Api } from "../core/api";
import type { AppConfig } from "../core/types";
import { systemLanguage, type Language } from "../texts/language";
import { AppearanceController, type AppearanceEnvironment } from "./controller";
import { prefersReducedMotion } from "./motion";
import { pageStorage } from "../browser/storage";
import { normaliseTheme } from "./theme";

const LIGHT_QUERY = "(prefers-color-scheme: light)";

function media(query: string): MediaQueryList | null {
  return typeof matchMedia === "function" ? matchMedia(query) : null;
}

export function pageEnvironment(api: Pick<Api, "setWebviewZoom">): AppearanceEnvironment {
  const transition = (document as Document & { startViewTransition?: (update: () => void) => unknown })
    .startViewTransition;
  return {
    root: document.documentElement,
    storage: pageStorage(),
    setZoom: (factor) => api.setWebviewZoom(factor),
    systemPrefersLight: () => media(LIGHT_QUERY)?.matches ?? false,
    reducedMotion: prefersReducedMotion,
    systemLanguage,
    startViewTransition: typeof transition === "function" ? (update) => transition.call(document, update) : undefined,
    logError: (message, error) => console.error(message, error),
  };
}

let page: AppearanceController | null = null;

// The controller of this page run, made on first use.
export function pageAppearance(api: Pick<Api, "setWebviewZoom">): AppearanceController {
  page ??= new AppearanceController(pageEnvironment(api));
  return page;
}

// Page start, before the configuration is read: the language store's first value, the stored fonts and
// the stored scale. The promise ends when the scale step has finished (the window is shown after it).
export function applyStartAppearance(api: Pick<Api, "setWebviewZoom">, lang?: Language): Promise<void> {
  const controller = pageAppearance(api);
  if (lang) controller.showLanguage(lang);
  controller.applyStoredFonts();
  return controller.applyStoredScale();
}

export interface AppearanceStores {
  config(): AppConfig | null;
  language(): Language;
  setLanguage(lang: Language): void;
}

// Follows the stores for the rest of the page run; returns a function that stops following.
export function watchAppearance(
  api: Pick<Api, "setWebviewZoom">,
  stores: AppearanceStores,
  controller: AppearanceController = pageAppearance(api),
  light: MediaQueryList | null = media(LIGHT_QUERY),
): () => void {
  const stopLanguage = watch(stores.language, (lang) => controller.showLanguage(lang), { immediate: true });
  const stopConfig = watch(
    stores.config,
    (config) => {
      controller.applyTheme(config?.ui);
      if (!config) return;
      const lang = controller.configuredLanguageChange(config.ui?.language);
      if (lang !== null && lang !== stores.language()) stores.setLanguage(lang);
      void controller.applyConfig(config);
    },
    { immediate: true, deep: true },
  );
  const onScheme = () => {
    const ui = stores.config()?.ui;
    if (normaliseTheme(ui?.theme) === "system") controller.applyTheme(ui, true);
  };
  light?.addEventListener("change", onScheme);
  return () => {
    stopLanguage();
    stopConfig();
    light?.removeEventListener("change", onScheme);
  };
}
