// How the interface reads option values: JavaScript's own text and number conversions, which never
// depend on the browser's locale. White space is that of String.prototype.trim: U+FEFF counts, U+0085
// does not.

const SPACE = /\s/;

export function isOptionSpace(character: string): boolean {
  return SPACE.test(character);
}

export function trimOptionText(text: string): string {
  return text.trim();
}

// JavaScript's number text: the shortest that reads back, with an exponent from 1e21 up and below 1e-6.
// Negative zero is written "0".
export function formatOptionNumber(number: number): string {
  return String(number);
}

// The text conversion of a value before trimming, done by hand so that an object from the file with its
// own "toString" key can neither run nor break the conversion.
function rawText(value: unknown): string {
  if (value === null || value === undefined) return "";
  switch (typeof value) {
    case "string":
      return value;
    case "boolean":
      return value ? "true" : "false";
    case "number":
      return formatOptionNumber(value);
    default:
      return Array.isArray(value) ? value.map(rawText).join(",") : "[object Object]";
  }
}

// The text of a value: "" for null or absent, else its text form trimmed at both ends (a list's
// elements joined by "," and then trimmed as a whole).
export function optionValueText(value: unknown): string {
  return typeof value === "string" ? value.trim() : rawText(value).trim();
}

// The number a text stands for: 0 when empty after trimming; a decimal with optional sign, fraction and
// exponent; "0x", "0o" or "0b" (either case, no sign) with digits of base 16, 8 or 2. Anything else, and
// an infinite result, has no number (null).
export function parseNumberText(text: string): number | null {
  const number = Number(text);
  return Number.isFinite(number) ? number : null;
}

// A JSON number as it is; anything else read from its text; null when there is no finite number.
export function optionValueNumber(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  return parseNumberText(optionValueText(value));
}

// The number of an option, 0 when it has none.
export function optionNumber(value: unknown): number {
  return optionValueNumber(value) ?? 0;
}

export function isSwitchOn(value: unknown): boolean {
  return value === true;
}

// Absent, null, or a text that is empty after trimming.
export function isBlankValue(value: unknown): boolean {
  return value === null || value === undefined || (typeof value === "string" && value.trim() === "");
}
