// Looking texts up. The message syntax is our own on purpose: a text is shown
// as written apart from "{name}" placeholders, so "|", "@" and stray braces in a text mean nothing.
import { en } from "./en";
import { pageLanguage } from "./language";
import type { LaterTexts } from "./later";
import { zh } from "./zh";
import type { zhLater } from "./zhLater";

// Every key of the dictionaries, the later part's included; callers that hold a key of their own should
// type it with this.
export type TextKey = keyof typeof zh | keyof typeof zhLater;

export type TextParams = Readonly<Record<string, unknown>>;

// The one shape of a translate function: the language store's `t`, and what it hands to the rules.
export type Translate = (key: TextKey, params?: TextParams | null) => string;

const PLACEHOLDER = /\{(\w+)\}/g;

type Dictionary = Readonly<Record<string, string>>;

// The texts of the pages and dialogs that load after the first paint, once they have loaded (the
// language store installs them, and so does the tests' set-up).
let later: LaterTexts | null = null;

export function setLaterTexts(texts: LaterTexts | null): void {
  later = texts;
}

// The text of `key` in one language's start texts or, once loaded, its later texts. Own keys only:
// "constructor" or "toString" are missing keys, not functions of Object.prototype.
function lookUp(key: string, start: Dictionary, rest: Dictionary | undefined): string | undefined {
  if (Object.hasOwn(start, key)) return start[key];
  return rest && Object.hasOwn(rest, key) ? rest[key] : undefined;
}

// Whether a string from outside (a code the core sent) names a text of the dictionaries. Every code the
// core sends is in the start texts, so this holds for them before the later texts have loaded.
export function isTextKey(value: string): value is TextKey {
  return lookUp(value, zh, later?.zh) !== undefined;
}

// The text of `key` in `lang` ("en" is English, any other value Chinese), or the key itself when no
// dictionary has it (a caller outside the type check, or a later text before it has loaded).
export function translate(key: TextKey, params: TextParams | null | undefined, lang: string): string {
  const english = pageLanguage(lang) === "en";
  const text = english ? lookUp(key, en, later?.en) : lookUp(key, zh, later?.zh);
  if (text === undefined) return key;
  if (!params) return text;
  // One pass with a replacer function: an inserted value is never scanned again, and "$&" or "{count}"
  // inside a value stay as they are.
  return text.replace(PLACEHOLDER, (placeholder: string, name: string) => {
    if (!Object.hasOwn(params, name)) return placeholder;
    const value = params[name];
    return value === undefined ? placeholder : textOf(value, placeholder);
  });
}

function textOf(value: unknown, placeholder: string): string {
  if (typeof value === "number") return plainDecimal(value);
  try {
    return String(value);
  } catch {
    // An object without a text form (no prototype, or a throwing toString) leaves the placeholder.
    return placeholder;
  }
}

// String(n) switches to exponent form below 1e-6 and from 1e21 on; texts show numbers in plain decimal.
function plainDecimal(value: number): string {
  const text = String(value);
  const match = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!match) return text;
  const [, sign, lead, fraction = "", exponent] = match;
  const digits = lead + fraction;
  const point = 1 + Number(exponent);
  if (point <= 0) return `${sign}0.${"0".repeat(-point)}${digits}`;
  if (point >= digits.length) return sign + digits + "0".repeat(point - digits.length);
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}
