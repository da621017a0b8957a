// Arrow-key focus along a row of buttons: Right and Down go to the next usable one, Left and Up to the
// previous, both wrapping round; Home and End, where the row takes them, go to the first and the last.
// The row keeps one tab stop: the active button while it can be used, else the first usable one.
import { computed, toValue, type MaybeRefOrGetter } from "vue";

export interface RovingFocusOptions {
  count: MaybeRefOrGetter<number>;
  // Focuses the button at an index.
  focus: (index: number) => void;
  // False for a button the keys pass over (a disabled one).
  usable?: (index: number) => boolean;
  homeEnd?: boolean;
  // Called after the focus moved, as a radio group chooses what it reaches.
  moved?: (index: number) => void;
  // The chosen button's index, -1 when none is; only the tab stop reads it.
  active?: MaybeRefOrGetter<number>;
}

// The index a key leads to from `index`, or -1 when the key is not one of the row's.
export function rovingTarget(
  key: string,
  index: number,
  count: number,
  usable: (index: number) => boolean = () => true,
  homeEnd = false,
): number {
  let step = 0;
  if (key === "ArrowRight" || key === "ArrowDown") step = 1;
  else if (key === "ArrowLeft" || key === "ArrowUp") step = -1;
  if (step !== 0) {
    for (let offset = 1; offset <= count; offset += 1) {
      const candidate = (((index + step * offset) % count) + count) % count;
      if (usable(candidate)) return candidate;
    }
    return -1;
  }
  if (!homeEnd) return -1;
  if (key === "Home") {
    for (let i = 0; i < count; i += 1) if (usable(i)) return i;
  } else if (key === "End") {
    for (let i = count - 1; i >= 0; i -= 1) if (usable(i)) return i;
  }
  return -1;
}

export function useRovingFocus(options: RovingFocusOptions) {
  const usable = options.usable ?? (() => true);

  const tabStop = computed(() => {
    const active = toValue(options.active) ?? -1;
    if (active >= 0 && usable(active)) return active;
    return rovingTarget("Home", -1, toValue(options.count), usable, true);
  });

  function onKey(event: KeyboardEvent, index: number): void {
    const target = rovingTarget(event.key, index, toValue(options.count), usable, options.homeEnd);
    if (target < 0) return;
    event.preventDefault();
    options.focus(target);
    options.moved?.(target);
  }

  return { onKey, tabStop };
}
