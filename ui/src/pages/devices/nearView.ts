// Which device cards are in or near the window. A long list draws only those in full; the others keep
// their place with a stand-in of their last height, so a status event for a thousand devices redraws
// the few a person can see.
const NEAR_MARGIN = "800px 0px";

type Listener = (near: boolean) => void;

const listeners = new WeakMap<Element, Listener>();
let observer: IntersectionObserver | null = null;

function shared(): IntersectionObserver | null {
  if (observer || typeof IntersectionObserver === "undefined") return observer;
  observer = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) listeners.get(entry.target)?.(entry.isIntersecting);
    },
    { rootMargin: NEAR_MARGIN },
  );
  return observer;
}

// Calls back with whether the element is near the window, now and on every change; gives the stop.
export function watchNear(element: Element, listener: Listener): () => void {
  const watcher = shared();
  if (!watcher) {
    listener(true);
    return () => undefined;
  }
  listeners.set(element, listener);
  watcher.observe(element);
  return () => {
    watcher.unobserve(element);
    listeners.delete(element);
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
