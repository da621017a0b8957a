// Which device cards are in or near the view of the box that scrolls the list, measured from the box's
// place and the cards' own boxes. Not an IntersectionObserver: WebKit's measures every card and stand-in
// after each layout, which a status event for a thousand devices paid for several times over. Here a
// measure runs only when the box scrolls or changes size, or the list changes its size or children; it
// finds the near run of cards by halving, so it reads a few dozen boxes whatever the list's length.
// The margin widens the box that clips the cards, not the viewport: with the viewport, a card that the
// scrolling box clips would never be near, however close.
export const NEAR_MARGIN = 800;

type Listener = (near: boolean) => void;

export interface NearWatcher {
  // Calls back with whether the element is near the view, soon and on every change; gives the stop.
  watch(element: Element, listener: Listener): () => void;
  stop(): void;
}

const CLIPPING = new Set(["auto", "scroll", "hidden", "clip"]);

// The nearest ancestor that clips the element: the box the list scrolls in. Null when nothing below
// the document does, and the viewport is the root.
export function clippingBox(element: Element): Element | null {
  for (let node = element.parentElement; node && node !== document.documentElement && node !== document.body; node = node.parentElement) {
    if (CLIPPING.has(getComputedStyle(node).overflowY)) return node;
  }
  return null;
}

// The watched elements, in the order they stand in their lists (a list is one above the other).
function inOrder(parents: Set<Element>, listeners: Map<Element, Listener>): Element[] {
  const ordered: Element[] = [];
  for (const parent of parents) for (const child of parent.children) if (listeners.has(child)) ordered.push(child);
  return ordered;
}

export function nearWatcher(root: Element | null): NearWatcher {
  const listeners = new Map<Element, Listener>();
  const said = new WeakMap<Element, boolean>();
  const parents = new Set<Element>();
  let pending = false;
  let stopped = false;

  const later = typeof requestAnimationFrame === "function" ? requestAnimationFrame : (work: () => void) => setTimeout(work, 16);
  function schedule(): void {
    if (pending || stopped) return;
    pending = true;
    later(() => {
      pending = false;
      if (!stopped) measure();
    });
  }

  function measure(): void {
    const view = root ? root.getBoundingClientRect() : { top: 0, bottom: innerHeight, width: innerWidth, height: innerHeight };
    // A hidden page has a root of no size, where nothing is near: the cards keep what they were, so
    // coming back to the page finds them drawn.
    if (view.width === 0 && view.height === 0) return;
    const top = view.top - NEAR_MARGIN;
    const bottom = view.bottom + NEAR_MARGIN;
    for (const parent of parents) {
      if (parent.isConnected) continue;
      parents.delete(parent);
      sizes?.unobserve(parent);
    }
    const ordered = inOrder(parents, listeners);
    let first = 0;
    let past = ordered.length;
    while (first < past) {
      const middle = (first + past) >> 1;
      if (ordered[middle].getBoundingClientRect().bottom < top) first = middle + 1;
      else past = middle;
    }
    let end = first;
    while (end < ordered.length && ordered[end].getBoundingClientRect().top <= bottom) end += 1;
    ordered.forEach((element, index) => {
      const near = index >= first && index < end;
      if (said.get(element) === near) return;
      said.set(element, near);
      listeners.get(element)?.(near);
    });
  }

  const scroller: EventTarget = root ?? window;
  scroller.addEventListener("scroll", schedule, { passive: true });
  window.addEventListener("resize", schedule);
  const sizes = typeof ResizeObserver === "function" ? new ResizeObserver(schedule) : null;
  const children = typeof MutationObserver === "function" ? new MutationObserver(schedule) : null;
  if (root) sizes?.observe(root);

  return {
    watch(element, listener) {
      listeners.set(element, listener);
      const parent = element.parentElement;
      if (parent && !parents.has(parent)) {
        parents.add(parent);
        sizes?.observe(parent);
        children?.observe(parent, { childList: true });
      }
      schedule();
      return () => {
        listeners.delete(element);
        said.delete(element);
      };
    },
    stop() {
      stopped = true;
      scroller.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
      sizes?.disconnect();
      children?.disconnect();
      listeners.clear();
    },
  };
}

// The height a card had when it was last drawn, per device and density.
const heights = new Map<string, number>();

export function rememberHeight(key: string, height: number): void {
  if (height > 0) heights.set(key, height);
}

export function lastHeight(key: string, fallback: number): number {
  return heights.get(key) ?? fallback;
}
