// Keyboard rules of the drop-down lists: which keys open a closed list and where its highlight starts,
// how keys move the highlight of an open list, and type-ahead over the option labels.
export type ListKeyResult =
  | { kind: "open"; active: number }
  | { kind: "move"; active: number }
  | { kind: "choose"; active: number }
  | { kind: "close"; refocus: boolean }
  | { kind: "none" };

const NONE: ListKeyResult = { kind: "none" };

// Where Up and End start on a closed list: at the option holding the value when there is one, else the
// last ("current"), or always at the last option ("last").
export type EndKeysStart = "current" | "last";

// `current` is the index of the option holding the value, or -1.
export function keyWhenClosed(key: string, current: number, count: number, endKeys: EndKeysStart = "current"): ListKeyResult {
  switch (key) {
    case "Enter":
    case " ":
    case "ArrowDown":
    case "Home":
      return { kind: "open", active: current >= 0 ? current : count > 0 ? 0 : -1 };
    case "ArrowUp":
    case "End":
      return { kind: "open", active: current >= 0 && endKeys === "current" ? current : count - 1 };
    default:
      return NONE;
  }
}

// `wrap`: Up and Down go round from one end to the other; otherwise they stop at the ends.
export function keyWhenOpen(key: string, active: number, count: number, wrap: boolean): ListKeyResult {
  if (key === "Escape") return { kind: "close", refocus: true };
  if (key === "Tab") return { kind: "close", refocus: false };
  if (count === 0) return key === "Enter" || key === " " ? { kind: "close", refocus: true } : NONE;
  switch (key) {
    case "ArrowDown":
      if (active < 0) return { kind: "move", active: 0 };
      return { kind: "move", active: active + 1 < count ? active + 1 : wrap ? 0 : count - 1 };
    case "ArrowUp":
      if (active < 0) return { kind: "move", active: count - 1 };
      return { kind: "move", active: active > 0 ? active - 1 : wrap ? count - 1 : 0 };
    case "Home":
      return { kind: "move", active: 0 };
    case "End":
      return { kind: "move", active: count - 1 };
    case "Enter":
    case " ":
      return active >= 0 ? { kind: "choose", active } : NONE;
    default:
      return NONE;
  }
}

export const TYPE_AHEAD_MS = 700;

export interface KeyLike {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  isComposing?: boolean;
}

// A key that types a character (Space excepted: it opens and chooses).
export function isTypeAheadKey(event: KeyLike): boolean {
  return (
    [...event.key].length === 1 &&
    event.key !== " " &&
    !event.ctrlKey &&
    !event.metaKey &&
    !event.altKey &&
    !event.isComposing
  );
}

// Letters typed within 700 ms of each other add up.
export class TypeAhead {
  private buffer = "";
  private last = -Infinity;

  constructor(private readonly now: () => number = () => Date.now()) {}

  push(character: string): string {
    const time = this.now();
    this.buffer = time - this.last <= TYPE_AHEAD_MS ? this.buffer + character : character;
    this.last = time;
    return this.buffer;
  }

  reset(): void {
    this.buffer = "";
    this.last = -Infinity;
  }
}

// The next option whose label starts with the typed text, case ignored: after the highlighted one for
// a single letter, from the highlighted one on for a longer text (so typing on refines the match).
// -1 when none matches.
export function typeAheadMatch(labels: readonly string[], typed: string, active: number): number {
  const count = labels.length;
  if (count === 0 || typed === "") return -1;
  const wanted = typed.toLocaleLowerCase();
  const start = [...typed].length > 1 && active >= 0 ? active : active + 1;
  for (let step = 0; step < count; step += 1) {
    const index = (((start + step) % count) + count) % count;
    if (labels[index].toLocaleLowerCase().startsWith(wanted)) return index;
  }
  return -1;
}
