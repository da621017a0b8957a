// Option data is plain JSON from the configuration file, and any part of it may have the wrong shape.
// These helpers read and copy it without trusting the shape, and keep keys such as "__proto__" (which
// JSON.parse makes an own key) as data instead of letting an assignment change an object's prototype.

export type JsonValue = null | boolean | number | string | JsonValue[] | JsonObject;
export interface JsonObject {
  [key: string]: JsonValue;
}

// An options object: group name -> option key -> value. Groups may hold any JSON value in a stored
// configuration, so readers check before they look inside.
export type OptionsObject = { [group: string]: JsonValue };

// A group's values as the pages and show conditions read them.
export type OptionGroupValues = Readonly<Record<string, unknown>>;

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

export function hasOwn(object: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(object, key);
}

// The own value of a key, never one inherited from Object.prototype ("toString", "constructor").
export function getOwn(object: unknown, key: string): unknown {
  if (object === null || typeof object !== "object" || !hasOwn(object, key)) return undefined;
  return (object as Record<string, unknown>)[key];
}

export function setOwn(object: Record<string, unknown>, key: string, value: unknown): void {
  if (key === "__proto__") {
    Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
  } else {
    object[key] = value;
  }
}

// A deep copy of JSON data. Reads through reactive proxies too, which structuredClone refuses.
export function cloneJson<T>(value: T): T {
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) return value.map((element) => cloneJson(element)) as T;
  const copy: Record<string, unknown> = {};
  for (const key of Object.keys(value)) setOwn(copy, key, cloneJson((value as Record<string, unknown>)[key]));
  return copy as T;
}
