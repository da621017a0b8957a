// The two configured font families as values of `--font-sans` and `--font-mono`.
export type FontSlot = "sans" | "mono";

export interface FontPair {
  uiFont: string | null;
  codeFont: string | null;
}

const CONTROL_CHARACTER = /[\u0000-\u001f\u007f]/;

// The property text for a family, or null when the property is to be removed so the default stack
// applies: nothing, blanks only, or a control character (which could end the quoted name early).
export function fontPropertyText(family: string | null | undefined, slot: FontSlot): string | null {
  if (typeof family !== "string" || family.trim() === "" || CONTROL_CHARACTER.test(family)) return null;
  const quoted = family.replace(/[\\"]/g, (character) => `\\${character}`);
  return `"${quoted}", var(--font-${slot}-default)`;
}

// A pair read from storage or the configuration: a member that is not a text counts as null.
export function fontPairOf(value: unknown): FontPair {
  const record = typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  return {
    uiFont: typeof record.uiFont === "string" ? record.uiFont : null,
    codeFont: typeof record.codeFont === "string" ? record.codeFont : null,
  };
}

// Two pairs are the same when they match with null counted as empty.
export function sameFontPair(a: FontPair, b: FontPair): boolean {
  return (a.uiFont ?? "") === (b.uiFont ?? "") && (a.codeFont ?? "") === (b.codeFont ?? "");
}
