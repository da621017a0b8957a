// Local storage as the apps panel uses it: every read tolerates a missing or unreadable store, every
// write failure (a full or disabled store) is ignored.

export type KeyValueStore = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export function readJson(storage: KeyValueStore, key: string): { found: boolean; value: unknown } {
  let text: string | null;
  try {
    text = storage.getItem(key);
  } catch {
    return { found: false, value: undefined };
  }
  if (text === null) return { found: false, value: undefined };
  try {
    return { found: true, value: JSON.parse(text) };
  } catch {
    return { found: true, value: undefined };
  }
}

export function writeJson(storage: KeyValueStore, key: string, value: unknown): void {
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch {
    // A full or disabled store only costs the cache.
  }
}

export function removeKey(storage: KeyValueStore, key: string): void {
  try {
    storage.removeItem(key);
  } catch {
    // Nothing to do: the value is ignored on the next read anyway.
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function isNonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}
