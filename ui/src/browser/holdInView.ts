// Holds an element where a scroll brought it while the page around it settles: an answer that comes
// late adds a line above it, a card shows once the tray is ready, and the element would slide out of
// view. Each change of the page's size brings it back, until the user takes over the page (a wheel, a
// press or a key) or the holder lets go.
const USER_TAKES_OVER = ["wheel", "pointerdown", "keydown", "touchstart"] as const;

// `page` is what grows and shrinks around the element (a page's root); `bringBack` scrolls the element
// to where it was brought. Gives the function that lets go.
export function holdInView(page: Element, bringBack: () => void): () => void {
  if (typeof ResizeObserver !== "function") return () => {};
  let lastSize: string | null = null;
  // An observer reports the size it finds at the start too; only a change brings the element back.
  const observer = new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].contentRect;
    const size = `${box.width}x${box.height}`;
    if (lastSize !== null && size !== lastSize) bringBack();
    lastSize = size;
  });
  observer.observe(page);
  function letGo(): void {
    observer.disconnect();
    for (const type of USER_TAKES_OVER) window.removeEventListener(type, letGo, true);
  }
  for (const type of USER_TAKES_OVER) window.addEventListener(type, letGo, { capture: true, passive: true });
  return letGo;
}
