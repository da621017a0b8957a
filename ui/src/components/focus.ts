// Focus helpers for dialogs and pop-ups.
const TABBABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]",
  "[contenteditable='true']",
].join(",");

// Elements that Tab reaches inside `root`, in document order (tab order by tabindex is not used here).
export function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(TABBABLE)).filter(
    (element) => element.tabIndex >= 0 && !element.closest("[inert]") && element.getClientRects().length > 0,
  );
}

// Where Tab or Shift+Tab goes from `from` when focus must stay inside the list (it wraps round).
export function trappedNext(list: readonly HTMLElement[], from: Element | null, backwards: boolean): HTMLElement | null {
  if (list.length === 0) return null;
  const index = from ? list.indexOf(from as HTMLElement) : -1;
  if (index < 0) return backwards ? list[list.length - 1] : list[0];
  if (backwards) return index === 0 ? list[list.length - 1] : null;
  return index === list.length - 1 ? list[0] : null;
}
