// The configured theme and accent as the page applies them.
import type { TextKey } from "../texts/translate";
import type { EffectiveTheme } from "./colour";

export type ThemePreference = "system" | "dark" | "light";

export const DEFAULT_ACCENT = "#6366f1";

export const ACCENT_PRESETS: Readonly<Array<{ value: string; label: TextKey }>> = [
  { value: "#6366f1", label: "accent.indigo" },
  { value: "#1abc9c", label: "accent.turquoise" },
  { value: "#2ecc71", label: "accent.emerald" },
  { value: "#3498db", label: "accent.peterRiver" },
  { value: "#9b59b6", label: "accent.amethyst" },
  { value: "#f1c40f", label: "accent.sunflower" },
  { value: "#e67e22", label: "accent.carrot" },
  { value: "#e74c3c", label: "accent.madder" },
];

export function normaliseTheme(value: unknown): ThemePreference {
  return value === "dark" || value === "light" ? value : "system";
}

export function effectiveTheme(preference: ThemePreference, systemPrefersLight: boolean): EffectiveTheme {
  if (preference === "system") return systemPrefersLight ? "light" : "dark";
  return preference;
}

// Trimmed and lower-cased when it is "#" and six hexadecimal digits, else the default.
export function normaliseAccent(value: unknown): string {
  if (typeof value !== "string") return DEFAULT_ACCENT;
  const trimmed = value.trim();
  return /^#[0-9a-fA-F]{6}$/.test(trimmed) ? trimmed.toLowerCase() : DEFAULT_ACCENT;
}
