// The open modal dialogs, innermost last. Only the top one takes keys, and nothing outside it can be
// seen or pointed at while it is open.
export const openDialogs: HTMLElement[] = ((globalThis as { __vantrelDialogs?: HTMLElement[] }).__vantrelDialogs ??= []);

// True when an open dialog covers the element (the element is not inside the top one).
export function coveredByDialog(element: Element): boolean {
  const top = openDialogs[openDialogs.length - 1];
  return top !== undefined && !top.contains(element);
}
