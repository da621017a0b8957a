// Looking texts up. The message syntax is our own on purpose: a text is shown
// as written apart from "{name}" placeholders, so "|", "@" and stray braces in a text mean nothing.
import { en } from "./en";
import { pageLanguage } from "./language";
import { zh } from "./zh";

// Every key of the dictionaries; callers that hold a key of their own should type it with this.
export type TextKey = keyof typeof zh;

export type TextParams = Readonly<Record<string, unknown>>;

// The one shape of a translate function: the language store's `t`, and what it hands to the rules.
export type Translate = (key: TextKey, params?: TextParams | null) => string;

const PLACEHOLDER = /\{(\w+)\}/g;

// Whether a string from outside (a code the core sent) names a text of the dictionaries. Own keys
// only: "constructor" or "toString" are missing keys, not functions of Object.prototype.
export function isTextKey(value: string): value is TextKey {
  return Object.hasOwn(zh, value);
}

// The text of `key` in `lang` ("en" is English, any other value Chinese), or the key itself when no
// dictionary has it (a caller outside the type check).
export function translate(key: TextKey, params: TextParams | null | undefined, lang: string): string {
  const dictionary: Readonly<Record<string, string>> = pageLanguage(lang) === "en" ? en : zh;
  if (!Object.hasOwn(dictionary, key)) return key;
  const text = dictionary[key];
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
