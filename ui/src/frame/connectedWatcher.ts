// Losing the last mirrored device brings the main window back, so the user sees the page that ended it.
export function bringsToFront(previous: number, next: number, quitting: boolean): boolean {
  return previous > 0 && next === 0 && !quitting;
}
