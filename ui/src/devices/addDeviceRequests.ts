// The add-device dialog's discovery requests (scan, port sweep, pairing-target detect), of which at most
// one runs at a time, and the two counters that keep late answers out: the epoch rises when the dialog
// opens or closes, the view also with every change of method. An answer is wanted only while its request
// is the running one and both counters are as they were when it started.
//
// A request still running in the core runs on until it answers, even across a close and reopen, so that
// only one ever runs; the dialog cancels it and waits.

export type RequestKind = "scan" | "sweep" | "detect";

export interface RunningRequest {
  id: number;
  kind: RequestKind;
  cancelled: boolean;
}

export interface RequestsState {
  request: RunningRequest | null;
  cancelling: boolean;
}

export interface RequestHooks {
  // Whether a request may start now: the dialog is open and nothing is being saved, paired or joined.
  mayStart(): boolean;
  // `cancel_wireless_scan`.
  cancel(): Promise<unknown>;
  // The running request ended after a close, reopen or method switch overtook it.
  overtaken(): void;
  // Any request ended, wanted or not.
  ended(): void;
}

// Makes a state object reactive in the page; plain in tests of the rules.
export type Wrap = <T extends object>(value: T) => T;

export class AddDeviceRequests {
  readonly state: RequestsState;
  private epoch = 0;
  private view = 0;
  private requestIds = 0;
  private startedAt = new Map<number, { epoch: number; view: number }>();

  constructor(
    private readonly hooks: RequestHooks,
    wrap: Wrap = (value) => value,
  ) {
    this.state = wrap<RequestsState>({ request: null, cancelling: false });
  }

  get running(): RequestKind | null {
    return this.state.request?.kind ?? null;
  }

  // The dialog opens or closes: every answer of an earlier request is late.
  newEpoch(): void {
    this.epoch++;
    this.view++;
  }

  // The method changes: answers of a request started before are late.
  newView(): void {
    this.view++;
  }

  begin(kind: RequestKind): RunningRequest | null {
    if (this.state.request || !this.hooks.mayStart()) return null;
    const request: RunningRequest = { id: ++this.requestIds, kind, cancelled: false };
    this.startedAt.set(request.id, { epoch: this.epoch, view: this.view });
    this.state.request = request;
    this.state.cancelling = false;
    return request;
  }

  wanted(id: number): boolean {
    const start = this.startedAt.get(id);
    return this.isRunning(id) && start !== undefined && start.epoch === this.epoch && start.view === this.view;
  }

  end(id: number): void {
    if (this.isRunning(id)) {
      const current = this.wanted(id);
      this.state.request = null;
      this.state.cancelling = false;
      if (!current) this.hooks.overtaken();
    }
    this.startedAt.delete(id);
    this.hooks.ended();
  }

  // Asks the core once to cancel the running request; its answer still ends it.
  cancelRunning(): void {
    const request = this.state.request;
    if (!request || request.cancelled) return;
    request.cancelled = true;
    this.state.cancelling = true;
    this.hooks.cancel().catch(() => undefined);
  }

  private isRunning(id: number): boolean {
    return this.state.request?.id === id;
  }
}
