// An IntersectionObserver for jsdom, which has none: records what it observes and reports what a test
// tells it.
type Callback = (entries: Partial<IntersectionObserverEntry>[]) => void;

export class RecordingObserver {
  static made: RecordingObserver[] = [];
  observed = new Set<Element>();
  disconnected = false;
  constructor(
    readonly callback: Callback,
    readonly options: IntersectionObserverInit,
  ) {
    RecordingObserver.made.push(this);
  }
  observe(element: Element): void {
    this.observed.add(element);
  }
  unobserve(element: Element): void {
    this.observed.delete(element);
  }
  disconnect(): void {
    this.disconnected = true;
  }
  report(target: Element, isIntersecting: boolean, rootSize = 600): void {
    const rootBounds = { width: rootSize, height: rootSize } as DOMRectReadOnly;
    this.callback([{ target, isIntersecting, rootBounds }]);
  }
}
