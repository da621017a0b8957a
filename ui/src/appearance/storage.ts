// The page's view preferences in local storage. Reads tolerate anything (missing storage, a value that
// is absent or unparsable); writes that fail are ignored, since the configuration stays the real store.
export const LANGUAGE_KEY = "vantrel-ui-lang";
export const SCALE_KEY = "vantrel-ui-scale";
export const FONTS_KEY = "vantrel-ui-fonts";

export function defaultStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null; // storage refused by the browser's settings
  }
}

export function readText(storage: Storage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function readJson(storage: Storage | null, key: string): unknown {
  const text = readText(storage, key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function writeText(storage: Storage | null, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // full or refused storage: the next start falls back to the defaults
  }
}
