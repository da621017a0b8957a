// The add-device dialog's pairing: detecting the device that offers pairing, the address (filled by the
// detect until the user types) and the six-digit code.
//
// The pairing code lives only in `state.pairCode`: it is sent with `pair_wireless` and nowhere else, never
// logged or stored, and emptied when the dialog opens or closes.
import type { PairingTarget, PairRequest } from "../core/types";
import type { AddDeviceDeps, MethodContext, StatusLine } from "./addDevice";
import type { Wrap } from "./addDeviceRequests";

const CODE_PATTERN = /^\d{6}$/;

export function isCodeValid(code: string): boolean {
  return CODE_PATTERN.test(code.trim());
}

export interface PairingState {
  detectStatus: "idle" | "detecting" | "none" | "ready" | "error";
  targets: PairingTarget[];
  detectError: unknown;
  pairAddress: string;
  pairCode: string;
  autoFilled: boolean;
  addressEdits: number;
  pairing: boolean;
  pairError: unknown;
  // A detect waits for another request to end (pairing was chosen while a scan ran).
  pendingDetect: boolean;
}

export function freshPairingFields(): PairingState {
  return {
    detectStatus: "idle",
    targets: [],
    detectError: null,
    pairAddress: "",
    pairCode: "",
    autoFilled: false,
    addressEdits: 0,
    pairing: false,
    pairError: null,
    pendingDetect: false,
  };
}

export class PairingMethod {
  readonly state: PairingState;

  constructor(
    private readonly context: MethodContext,
    private readonly deps: Pick<AddDeviceDeps, "scanPairingTargets" | "pairWireless" | "reloadStatus">,
    wrap: Wrap = (value) => value,
  ) {
    this.state = wrap<PairingState>(freshPairingFields());
  }

  get codeValid(): boolean {
    return isCodeValid(this.state.pairCode);
  }

  get canPair(): boolean {
    return !this.context.blocked() && this.state.pairAddress.trim() !== "" && this.codeValid;
  }

  // The targets are a choice when there are several, or one that is not the address already.
  get targetsOffered(): boolean {
    const { targets, pairAddress } = this.state;
    return targets.length > 1 || (targets.length === 1 && targets[0].connectionId !== pairAddress);
  }

  get status(): StatusLine {
    const state = this.state;
    const running = this.context.requests.running;
    if (state.pendingDetect || (running !== null && running !== "detect")) return { key: "wireless.probeWaiting" };
    switch (state.detectStatus) {
      case "idle":
        return null;
      case "detecting":
        return { key: "wireless.pair.detecting", spinner: true };
      case "error":
        return { error: state.detectError };
      case "none":
        return { key: "wireless.pair.none" };
      case "ready":
        return state.targets.length === 1
          ? { key: "wireless.pair.foundReady" }
          : { key: "wireless.pair.multiple", params: { count: state.targets.length } };
    }
  }

  reset(): void {
    Object.assign(this.state, freshPairingFields());
  }

  // A detect overtaken by a close, reopen or method switch leaves no spinner behind.
  putBackStatuses(): void {
    if (this.state.detectStatus === "detecting") this.state.detectStatus = "idle";
  }

  // Pairing was chosen: detect now, or once the running request has ended.
  chosen(): void {
    if (this.context.requests.running !== null) this.state.pendingDetect = true;
    else void this.detect();
  }

  // A request ended: a waiting detect runs if pairing is still the method and nothing else blocks it.
  requestEnded(): void {
    if (!this.state.pendingDetect) return;
    if (this.context.method() !== "pair") this.state.pendingDetect = false;
    else if (!this.context.busy() && this.context.requests.running === null) void this.detect();
  }

  async detect(): Promise<void> {
    const state = this.state;
    const requests = this.context.requests;
    if (!this.context.isOpen() || this.context.method() !== "pair" || this.context.busy() || requests.running !== null) return;
    state.pendingDetect = false;
    const request = requests.begin("detect");
    if (!request) return;
    state.detectStatus = "detecting";
    state.targets = [];
    state.detectError = null;
    const edits = state.addressEdits;
    try {
      const answer = await this.deps.scanPairingTargets();
      if (!requests.wanted(request.id)) return;
      const targets = Array.isArray(answer) ? answer : [];
      const untouched = state.addressEdits === edits;
      state.targets = targets;
      if (targets.length === 0) {
        if (untouched && state.autoFilled) this.fillAddress("", false);
        state.detectStatus = "none";
        return;
      }
      state.detectStatus = "ready";
      if (targets.length === 1) {
        if (untouched && (state.pairAddress.trim() === "" || state.autoFilled)) this.fillAddress(targets[0].connectionId, true);
      } else if (untouched && state.autoFilled) {
        this.fillAddress("", false);
      }
    } catch (error) {
      if (!requests.wanted(request.id)) return;
      state.detectStatus = "error";
      state.detectError = error;
    } finally {
      requests.end(request.id);
    }
  }

  private fillAddress(address: string, autoFilled: boolean): void {
    this.state.pairAddress = address;
    this.state.autoFilled = autoFilled;
  }

  // Typing into the address field: a later detect no longer overwrites it.
  editAddress(text: string): void {
    this.state.pairAddress = text;
    this.state.autoFilled = false;
    this.state.addressEdits++;
  }

  chooseTarget(target: PairingTarget): void {
    this.editAddress(target.connectionId);
  }

  async pair(): Promise<void> {
    const state = this.state;
    if (!this.context.isOpen() || !this.canPair) return;
    state.pairError = null;
    state.pairing = true;
    const request: PairRequest = { address: state.pairAddress.trim(), code: state.pairCode.trim() };
    const alias = this.context.alias().trim();
    if (alias !== "") request.alias = alias;
    let paired = false;
    try {
      await this.deps.pairWireless(request);
      await this.deps.reloadStatus();
      paired = true;
    } catch (error) {
      state.pairError = error;
    } finally {
      state.pairing = false;
    }
    if (paired) this.context.close();
  }
}
