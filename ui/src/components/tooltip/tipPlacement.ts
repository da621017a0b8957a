// Where a tooltip panel goes: on the first side with room for it, else on the side with the most room;
// centred on its element along the other axis and kept inside the viewport's margins.
export type TipSide = "top" | "bottom" | "left" | "right";
export type TipPlacement = "bottom" | "right";

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface TipPosition {
  side: TipSide;
  left: number;
  top: number;
  // The arrow's start along the panel edge that faces the element (from the panel's left or top).
  arrow: number;
}

export const TIP_MARGIN = 8; // from the viewport's edges
export const TIP_GAP = 8; // from the element
export const TIP_ARROW = 10; // the arrow's width

const ORDER: Record<TipPlacement, readonly TipSide[]> = {
  right: ["right", "bottom", "top", "left"],
  bottom: ["bottom", "top", "right", "left"],
};

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, Math.max(low, high)));
}

function room(side: TipSide, anchor: Box, viewport: Size): number {
  switch (side) {
    case "bottom":
      return viewport.height - TIP_MARGIN - anchor.bottom - TIP_GAP;
    case "top":
      return anchor.top - TIP_GAP - TIP_MARGIN;
    case "right":
      return viewport.width - TIP_MARGIN - anchor.right - TIP_GAP;
    case "left":
      return anchor.left - TIP_GAP - TIP_MARGIN;
  }
}

function needed(side: TipSide, panel: Size): number {
  return side === "top" || side === "bottom" ? panel.height : panel.width;
}

export function chooseTipSide(anchor: Box, panel: Size, viewport: Size, placement: TipPlacement = "bottom"): TipSide {
  const order = ORDER[placement] ?? ORDER.bottom;
  const fitting = order.find((side) => room(side, anchor, viewport) >= needed(side, panel));
  if (fitting) return fitting;
  return order.reduce((best, side) => (room(side, anchor, viewport) > room(best, anchor, viewport) ? side : best));
}

export function placeTip(anchor: Box, panel: Size, viewport: Size, placement: TipPlacement = "bottom"): TipPosition {
  const side = chooseTipSide(anchor, panel, viewport, placement);
  const centreX = (anchor.left + anchor.right) / 2;
  const centreY = (anchor.top + anchor.bottom) / 2;
  if (side === "top" || side === "bottom") {
    const left = clamp(centreX - panel.width / 2, TIP_MARGIN, viewport.width - TIP_MARGIN - panel.width);
    const top = side === "bottom" ? anchor.bottom + TIP_GAP : anchor.top - TIP_GAP - panel.height;
    return { side, left, top, arrow: arrowOffset(centreX - left, panel.width) };
  }
  const top = clamp(centreY - panel.height / 2, TIP_MARGIN, viewport.height - TIP_MARGIN - panel.height);
  const left = side === "right" ? anchor.right + TIP_GAP : anchor.left - TIP_GAP - panel.width;
  return { side, left, top, arrow: arrowOffset(centreY - top, panel.height) };
}

function arrowOffset(centre: number, size: number): number {
  return clamp(centre - TIP_ARROW / 2, 10, size - 20);
}

// A shown tooltip hides once its element lies wholly outside the viewport.
export function outsideViewport(box: Box, viewport: Size): boolean {
  return box.bottom <= 0 || box.right <= 0 || box.top >= viewport.height || box.left >= viewport.width;
}
