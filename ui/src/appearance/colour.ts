// Colour arithmetic for the accent: WCAG 2 luminance and contrast, mixing, and the shades derived from the
// accent so that accent-coloured text and hover fills stay readable on the theme's surfaces.

export type Rgb = readonly [number, number, number];
export type EffectiveTheme = "dark" | "light";

// "#rrggbb" (already normalised) to its components; null for any other form.
export function parseHex(hex: string): Rgb | null {
  const match = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(hex);
  if (!match) return null;
  return [parseInt(match[1], 16), parseInt(match[2], 16), parseInt(match[3], 16)];
}

function channel(component: number): number {
  const c = component / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

export function relativeLuminance([r, g, b]: Rgb): number {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

export function contrastRatio(a: Rgb, b: Rgb): number {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

// `a` weighted `weight`, `b` the rest.
export function mix(a: Rgb, b: Rgb, weight: number): Rgb {
  return [
    a[0] * weight + b[0] * (1 - weight),
    a[1] * weight + b[1] * (1 - weight),
    a[2] * weight + b[2] * (1 - weight),
  ];
}

export function rgbText([r, g, b]: Rgb): string {
  return `rgb(${Math.round(r)}, ${Math.round(g)}, ${Math.round(b)})`;
}

// Text on a solid accent background.
export function accentInk(accent: Rgb): "#fff" | "#000" {
  return relativeLuminance(accent) <= 0.22 ? "#fff" : "#000";
}

const MIN_CONTRAST = 4.6;
const BISECTION_STEPS = 24;

interface ThemeSurfaces {
  target: Rgb;
  soft: Rgb;
  code: Rgb;
  panel: Rgb;
  softWeight: number;
  hoverWeight: number;
  textWeight: number;
}

const SURFACES: Record<EffectiveTheme, ThemeSurfaces> = {
  dark: {
    target: [255, 255, 255],
    soft: [20, 23, 29],
    code: [45, 50, 60],
    panel: [23, 27, 34],
    softWeight: 0.14,
    hoverWeight: 0.85,
    textWeight: 0.35,
  },
  light: {
    target: [0, 0, 0],
    soft: [248, 249, 251],
    code: [226, 229, 232],
    panel: [255, 255, 255],
    softWeight: 0.12,
    hoverWeight: 0.82,
    textWeight: 0.72,
  },
};

// Moves `base` toward `target` just far enough to reach the contrast against every surface; the
// bisection keeps the upper bound, so the result always reaches it.
function pushToContrast(base: Rgb, target: Rgb, surfaces: readonly Rgb[]): Rgb {
  const reaches = (colour: Rgb) => surfaces.every((surface) => contrastRatio(colour, surface) >= MIN_CONTRAST);
  if (reaches(base)) return base;
  let low = 0;
  let high = 1;
  for (let step = 0; step < BISECTION_STEPS; step += 1) {
    const middle = (low + high) / 2;
    if (reaches(mix(target, base, middle))) high = middle;
    else low = middle;
  }
  return mix(target, base, high);
}

// A fill for solid accent surfaces that keeps the ink readable: the accent itself when it already
// reaches the contrast, else the accent moved away from the ink just far enough. Its hover fill goes a
// step further the same way.
export function accentSolid(accent: Rgb): { solid: string; solidHover: string } {
  const ink: Rgb = accentInk(accent) === "#fff" ? [255, 255, 255] : [0, 0, 0];
  const away: Rgb = ink[0] === 255 ? [0, 0, 0] : [255, 255, 255];
  const solid = pushToContrast(accent, away, [ink]);
  return { solid: rgbText(solid), solidHover: rgbText(mix(away, solid, 0.1)) };
}

export interface AccentShades {
  hover: string;
  text: string;
}

export function accentShades(accent: Rgb, theme: EffectiveTheme): AccentShades {
  const s = SURFACES[theme];
  const tintedSoft = mix(accent, s.soft, s.softWeight);
  const hoverBase = mix(accent, s.target, s.hoverWeight);
  const textBase = mix(accent, s.target, s.textWeight);
  return {
    hover: rgbText(pushToContrast(hoverBase, s.target, [tintedSoft, s.panel])),
    text: rgbText(pushToContrast(textBase, s.target, [tintedSoft, s.code, s.panel])),
  };
}
