// Holds an element where a scroll brought it while the page around it settles: an answer that comes
// late adds a line above it, a card shows once the tray is ready, and the element would slide out of
// view. Each change of the page's size brings it back, until the user takes over the page (a wheel, a
// press or a key) or the holder lets go.
const USER_TAKES_OVER = ["wheel", "pointerdown", "keydown", "touchstart"] as const;

export interface HoldOptions {
  // Brings the element back once more after this long: a smooth scroll can stop short of its target.
  landAfterMs?: number;
}

// `page` is what grows and shrinks around the element (a page's root); `bringBack` scrolls the element
// to where it was brought. Gives the function that lets go.
export function holdInView(page: Element, bringBack: () => void, options: HoldOptions = {}): () => void {
  const sizeOf = () => {
    const box = page.getBoundingClientRect();
    return `${box.width}x${box.height}`;
  };
  // Taken now, not at the observer's first report: a busy web view may grow the page before it draws
  // and reports, and that growth moves the element too.
  let lastSize = sizeOf();
  const observer =
    typeof ResizeObserver === "function"
      ? new ResizeObserver(() => {
          const size = sizeOf();
          if (size !== lastSize) bringBack();
          lastSize = size;
        })
      : null;
  observer?.observe(page);
  const landing = options.landAfterMs === undefined ? undefined : setTimeout(bringBack, options.landAfterMs);
  function letGo(): void {
    clearTimeout(landing);
    observer?.disconnect();
    for (const type of USER_TAKES_OVER) window.removeEventListener(type, letGo, true);
  }
  for (const type of USER_TAKES_OVER) window.addEventListener(type, letGo, { capture: true, passive: true });
  return letGo;
}
