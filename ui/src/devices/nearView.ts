// Which device cards are in or near the view of the box that scrolls the list.
// The observer's margin widens its root and nothing else: with the top-level viewport as the root, a
// card that the scrolling box clips is never near, however close. So the root is that box.
const NEAR_MARGIN = "800px 0px";

type Listener = (near: boolean) => void;

export interface NearWatcher {
  // Calls back with whether the element is near the view, now and on every change; gives the stop.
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

export function nearWatcher(root: Element | null): NearWatcher {
  if (typeof IntersectionObserver === "undefined") {
    return {
      watch(_element, listener) {
        listener(true);
        return () => undefined;
      },
      stop: () => undefined,
    };
  }
  const listeners = new WeakMap<Element, Listener>();
  const observer = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        // A hidden page has a root of no size, where nothing is near: the cards keep what they were, so
        // coming back to the page finds them drawn.
        if (entry.rootBounds && entry.rootBounds.width === 0 && entry.rootBounds.height === 0) continue;
        listeners.get(entry.target)?.(entry.isIntersecting);
      }
    },
    { root, rootMargin: NEAR_MARGIN },
  );
  return {
    watch(element, listener) {
      listeners.set(element, listener);
      observer.observe(element);
      return () => {
        observer.unobserve(element);
        listeners.delete(element);
      };
    },
    stop: () => observer.disconnect(),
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
