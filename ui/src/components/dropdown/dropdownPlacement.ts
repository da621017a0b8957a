// Whether a drop-down list opens below or above its field, and how tall it may be. Room is measured to
// the edge of the field's nearest scrolling container, less the gap to the field and a margin.
export const LIST_GAP = 4;
export const LIST_MARGIN = 8;

export interface DropdownRoom {
  fieldTop: number;
  fieldBottom: number;
  containerTop: number;
  containerBottom: number;
}

export interface DropdownLimits {
  // Opens upwards when the room below is less than the smaller of the list's height and this.
  threshold: number;
  // The list is never cut below this height, whatever the room.
  minHeight: number;
}

export interface DropdownPlacement {
  up: boolean;
  height: number;
}

export function dropdownPlacement(room: DropdownRoom, listHeight: number, limits: DropdownLimits): DropdownPlacement {
  const below = room.containerBottom - room.fieldBottom - LIST_GAP - LIST_MARGIN;
  const above = room.fieldTop - room.containerTop - LIST_GAP - LIST_MARGIN;
  const up = below < Math.min(listHeight, limits.threshold) && above > below;
  const chosen = up ? above : below;
  return { up, height: Math.min(listHeight, Math.max(limits.minHeight, chosen)) };
}

// The field's nearest scrolling ancestor, as seen in the viewport.
export function scrollingEdges(field: HTMLElement): { top: number; bottom: number } {
  let top = 0;
  let bottom = window.innerHeight;
  for (let node = field.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll" || overflow === "overlay") {
      const box = node.getBoundingClientRect();
      top = Math.max(top, box.top);
      bottom = Math.min(bottom, box.bottom);
      break;
    }
  }
  return { top, bottom };
}
