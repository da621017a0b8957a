// How the field controls read and show option values.

// A value as a number for the slider: 0 when it reads as no number.
export function rangePosition(value: unknown): number {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(number) ? number : 0;
}

// The slider's fill, in percent of its track.
export function rangeFill(value: unknown, min: number, max: number): number {
  if (!(max > min)) return 0;
  const percent = ((rangePosition(value) - min) / (max - min)) * 100;
  return Math.min(100, Math.max(0, percent));
}

// The text beside a slider: the zero text for 0 or no value when the field has one, else the value
// with its unit.
export function rangeValueText(value: unknown, zeroText: string | undefined, unit: string | undefined): string {
  const empty = value === "" || value === null || value === undefined;
  if (zeroText !== undefined && (empty || value === 0)) return zeroText;
  if (empty) return "";
  return unit ? `${String(value)} ${unit}` : String(value);
}

// An input's text: empty for no value.
export function inputText(value: unknown): string {
  return value === null || value === undefined ? "" : String(value);
}

// A number input shows its value as any input does.
export const numberInputText = inputText;

// What a number input stores: "" when emptied, else the number typed.
export function numberInputValue(text: string): number | "" {
  return text.trim() === "" ? "" : Number(text);
}
