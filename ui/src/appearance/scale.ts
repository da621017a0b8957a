// Interface scale: the four configured values and the web view's zoom factor for each.
export type UiScale = "100" | "115" | "130" | "150";

export const SCALES: readonly UiScale[] = ["100", "115", "130", "150"];

const FACTORS: Record<UiScale, number> = { "100": 1, "115": 1.15, "130": 1.3, "150": 1.5 };

export function isScale(value: unknown): value is UiScale {
  return typeof value === "string" && (SCALES as readonly string[]).includes(value);
}

export function normaliseScale(value: unknown): UiScale {
  return isScale(value) ? value : "100";
}

export function zoomFactor(scale: UiScale): number {
  return FACTORS[scale];
}

// "100%" and so on, as the settings page shows them.
export function scaleLabel(scale: UiScale): string {
  return `${scale}%`;
}
