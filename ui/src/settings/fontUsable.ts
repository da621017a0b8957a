// Whether the web view can draw a font family by the given name at 14 px. The font loading API calls
// every system family "loaded", so the answer comes from measuring: a family that draws a sample
// differently from each generic fallback is there.
const SAMPLE = "mmmmmmmmmmlli WQ@ 0123 字体测试 あア";
const FALLBACKS = ["monospace", "serif", "sans-serif"] as const;

// The family as a quoted CSS font-family name.
export function quotedFamily(name: string): string {
  return `"${name.replace(/[\\"]/g, (c) => `\\${c}`)}"`;
}

export function createFontUsable(canvas: () => HTMLCanvasElement | null = () => document.createElement("canvas")) {
  let context: CanvasRenderingContext2D | null | undefined;
  const widths = new Map<string, number>();

  function width(font: string): number | null {
    if (context === undefined) {
      try {
        context = canvas()?.getContext("2d") ?? null;
      } catch {
        context = null;
      }
    }
    if (!context) return null;
    const known = widths.get(font);
    if (known !== undefined) return known;
    context.font = font;
    const measured = context.measureText(SAMPLE).width;
    widths.set(font, measured);
    return measured;
  }

  // Unknown (no canvas, a name with control characters) counts as not usable, so the family is written.
  return function usable(name: string): boolean {
    if (!name.trim() || /[\u0000-\u001f\u007f]/.test(name)) return false;
    return FALLBACKS.some((fallback) => {
      const base = width(`14px ${fallback}`);
      const withFont = width(`14px ${quotedFamily(name)}, ${fallback}`);
      return base !== null && withFont !== null && base !== withFont;
    });
  };
}
