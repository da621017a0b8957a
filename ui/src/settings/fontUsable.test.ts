import { describe, expect, it } from "vitest";
import { createFontUsable, quotedFamily } from "./fontUsable";

// A canvas whose text width depends on the first family of the font that this "system" has installed.
function fakeCanvas(installed: string[]) {
  let font = "";
  const context = {
    set font(value: string) {
      font = value;
    },
    get font() {
      return font;
    },
    measureText: () => {
      const family = installed.find((name) => font.includes(quotedFamily(name)));
      const fallback = font.split(/[ ,]+/).at(-1) ?? "";
      return { width: family ? 100 + family.length : fallback.length };
    },
  };
  return () => ({ getContext: () => context }) as unknown as HTMLCanvasElement;
}

describe("font usable", () => {
  it.each([
    ["an installed family", "DejaVu Sans", true],
    ["a Chinese alias", "思源黑体", true],
    ["a missing family", "Comic Neue", false],
    ["a blank name", "  ", false],
    ["a name with a tab", "Deja\tVu", false],
  ])("%s", (_, name, usable) => {
    expect(createFontUsable(fakeCanvas(["DejaVu Sans", "思源黑体"]))(name)).toBe(usable);
  });

  it("counts nothing as usable without a canvas", () => {
    expect(createFontUsable(() => null)("DejaVu Sans")).toBe(false);
  });

  it.each([
    ["Plain", '"Plain"'],
    ['Say "hi"', '"Say \\"hi\\""'],
    ["back\\slash", '"back\\\\slash"'],
  ])("quotes %j as %s", (name, quoted) => {
    expect(quotedFamily(name)).toBe(quoted);
  });
});
