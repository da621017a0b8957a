// The accent choices: the eight presets and the custom colour.
import type { TextKey } from "../texts/translate";

export const DEFAULT_ACCENT = "#6366f1";

export const ACCENT_PRESETS: ReadonlyArray<{ value: string; label: TextKey }> = [
  { value: "#6366f1", label: "accent.indigo" },
  { value: "#1abc9c", label: "accent.turquoise" },
  { value: "#2ecc71", label: "accent.emerald" },
  { value: "#3498db", label: "accent.peterRiver" },
  { value: "#9b59b6", label: "accent.amethyst" },
  { value: "#f1c40f", label: "accent.sunflower" },
  { value: "#e67e22", label: "accent.carrot" },
  { value: "#e74c3c", label: "accent.madder" },
];

// A colour the custom picker may write: "#" and six hexadecimal digits, trimmed and lower-cased; any
// other value is ignored (null).
export function customAccent(picked: unknown): string | null {
  if (typeof picked !== "string") return null;
  const value = picked.trim().toLowerCase();
  return /^#[0-9a-f]{6}$/.test(value) ? value : null;
}

// The marked choice: the preset equal to the accent in any letter case, else "custom".
export function accentChoice(accent: unknown): string {
  const value = typeof accent === "string" ? accent.trim().toLowerCase() : DEFAULT_ACCENT;
  return ACCENT_PRESETS.find((preset) => preset.value === value)?.value ?? "custom";
}
