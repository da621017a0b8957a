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
    (element) => element.tabIndex >= 0 && !element.closest("[inert]") && shown(element),
  );
}

// Rendered and not hidden (where the page can tell; a page without the check counts all as shown).
function shown(element: HTMLElement): boolean {
  const check = (element as HTMLElement & { checkVisibility?: (options?: object) => boolean }).checkVisibility;
  return typeof check === "function" ? check.call(element, { visibilityProperty: true, checkVisibilityCSS: true }) : true;
}

// Where Tab or Shift+Tab goes from `from` when focus must stay inside the list (it wraps round).
export function trappedNext(list: readonly HTMLElement[], from: Element | null, backwards: boolean): HTMLElement | null {
  if (list.length === 0) return null;
  const index = from ? list.indexOf(from as HTMLElement) : -1;
  if (index < 0) return backwards ? list[list.length - 1] : list[0];
  if (backwards) return index === 0 ? list[list.length - 1] : null;
  return index === list.length - 1 ? list[0] : null;
}

// The focus gone to nowhere: the document's body, as after the focused element left the document or
// became disabled.
export function focusLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body;
}

// Where the focus goes when its place has gone and nothing better is known: the first control of the page
// shown (the content area), else the first one of the window, outside any dialog.
export function pageControl(): HTMLElement | null {
  for (const root of [document.querySelector<HTMLElement>("main"), document.body]) {
    const found = root ? tabbables(root).find((element) => !element.closest("[role=dialog]")) : undefined;
    if (found) return found;
  }
  return null;
}
