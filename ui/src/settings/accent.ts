// The accent choices: the eight presets of the appearance and the custom colour.
import { ACCENT_PRESETS, DEFAULT_ACCENT } from "../appearance/theme";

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
