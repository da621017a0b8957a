// The web view's local storage keys. Every key begins with the product word so nothing else in the
// same origin can collide with them.
export const LANGUAGE_KEY = "vantrel-ui-lang";
export const SCALE_KEY = "vantrel-ui-scale";
export const FONTS_KEY = "vantrel-ui-fonts";
export const APP_LIST_KEY_PREFIX = "vantrel-app-list:";
export const APP_SORT_KEY = "vantrel-ui-app-sort";
export const APP_PINS_KEY = "vantrel-app-pins";
export const APP_USAGE_KEY = "vantrel-app-usage";

export function appListKey(deviceId: string): string {
  return APP_LIST_KEY_PREFIX + deviceId;
}

// Storage may be missing or refuse access (a sandboxed, disabled or full store); reads then give nothing
// and writes are dropped, as a view preference or a cache is never worth failing for.
export type KeyValueStore = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export function readStorage(storage: KeyValueStore | undefined, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

export function writeStorage(storage: KeyValueStore | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // ignored: see above
  }
}

export function removeStorage(storage: KeyValueStore | undefined, key: string): void {
  try {
    storage?.removeItem(key);
  } catch {
    // ignored: see above
  }
}

// A stored JSON value: `found` false when nothing is stored (or the store refuses), `value` undefined
// when what is stored does not parse.
export function readJson(storage: KeyValueStore, key: string): { found: boolean; value: unknown } {
  const text = readStorage(storage, key);
  if (text === null) return { found: false, value: undefined };
  try {
    return { found: true, value: JSON.parse(text) };
  } catch {
    return { found: true, value: undefined };
  }
}

export function writeJson(storage: KeyValueStore, key: string, value: unknown): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  writeStorage(storage, key, text);
}

export function pageStorage(): Storage | undefined {
  try {
    return typeof window === "undefined" ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}
