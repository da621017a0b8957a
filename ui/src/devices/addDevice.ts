// The add-device dialog's logic: four ways to register a device, and the three discovery requests (scan,
// port sweep, pairing-target detect) of which at most one runs at a time. Two counters keep late answers
// out: the epoch rises when the dialog opens or closes, the view also with every change of method; an
// answer is applied only while its request is the running one and both counters are as they were.
//
// The pairing code lives only in `state.pairCode`: it is sent with `pair_wireless` and nowhere else, never
// logged or stored, and emptied when the dialog opens or closes.
import type {
  Device,
  DiscoveredDevice,
  JoinRequest,
  PairingTarget,
  PairRequest,
  UserError,
  WirelessJoin,
  WirelessScan,
} from "../core/types";
import type { TextKey, TextParams } from "../texts/translate";
import { parsePort } from "./edits";

export type AddMethod = "usb" | "address" | "discover" | "pair";
export type RequestKind = "scan" | "sweep" | "detect";

export interface RunningRequest {
  id: number;
  kind: RequestKind;
  cancelled: boolean;
}

export interface AddDeviceState {
  open: boolean;
  method: AddMethod;
  alias: string;
  serial: string;
  ip: string;
  // A number field: the page may hand over the number itself.
  port: string | number;
  saveError: unknown;
  saving: boolean;

  scanStatus: "idle" | "scanning" | "done" | "error";
  found: DiscoveredDevice[];
  scanError: unknown;
  mdnsError: UserError | null;
  sweepStatus: "idle" | "running" | "done";
  sweepError: unknown;
  joiningId: string | null;
  joinErrorId: string | null;
  joinError: unknown;
  joinedAlias: string | null;
  foundAliases: Record<string, string>;

  detectStatus: "idle" | "detecting" | "none" | "ready" | "error";
  targets: PairingTarget[];
  detectError: unknown;
  pairAddress: string;
  pairCode: string;
  autoFilled: boolean;
  addressEdits: number;
  pairing: boolean;
  pairError: unknown;

  closing: boolean;
  request: RunningRequest | null;
  cancelling: boolean;
  pendingDetect: boolean;
}

export interface AddDeviceDeps {
  scanWireless(): Promise<WirelessScan>;
  scanWirelessPorts(): Promise<DiscoveredDevice[]>;
  scanPairingTargets(): Promise<PairingTarget[]>;
  cancelWirelessScan(): Promise<unknown>;
  pairWireless(request: PairRequest): Promise<WirelessJoin>;
  joinWireless(request: JoinRequest): Promise<WirelessJoin>;
  // `add_device` through the frame, which merges the answer and selects the new device.
  addDevice(device: Device): Promise<unknown>;
  // `get_device_status`, applied like the "device-status" event.
  reloadStatus(): Promise<unknown>;
  deviceCount(): number;
  // The text of "device.defaultAlias" with `count`, in the current language.
  defaultAlias(count: number): string;
  // Tells the devices page to take the dialog away.
  closed(): void;
}

// A status line: a text (with a spinner while something runs), an error for the error display, or none.
export type StatusLine = { key: TextKey; params?: TextParams; spinner?: boolean } | { error: unknown } | null;

export const DEFAULT_PORT = 5555;
const CODE_PATTERN = /^\d{6}$/;

// The fields every opening starts from. The running request and its cancelling flag are not among them:
// a request still running in the core runs on until it answers, so that only one ever runs.
function freshFields() {
  return {
    method: "usb" as AddMethod,
    alias: "",
    serial: "",
    ip: "",
    port: String(DEFAULT_PORT),
    saveError: null as unknown,
    saving: false,
    scanStatus: "idle" as AddDeviceState["scanStatus"],
    found: [] as DiscoveredDevice[],
    scanError: null as unknown,
    mdnsError: null as UserError | null,
    sweepStatus: "idle" as AddDeviceState["sweepStatus"],
    sweepError: null as unknown,
    joiningId: null as string | null,
    joinErrorId: null as string | null,
    joinError: null as unknown,
    joinedAlias: null as string | null,
    foundAliases: {} as Record<string, string>,
    detectStatus: "idle" as AddDeviceState["detectStatus"],
    targets: [] as PairingTarget[],
    detectError: null as unknown,
    pairAddress: "",
    pairCode: "",
    autoFilled: false,
    addressEdits: 0,
    pairing: false,
    pairError: null as unknown,
    closing: false,
    pendingDetect: false,
  };
}

export function isCodeValid(code: string): boolean {
  return CODE_PATTERN.test(code.trim());
}

type Wrap = <T extends object>(value: T) => T;

export class AddDeviceController {
  readonly state: AddDeviceState;
  private epoch = 0;
  private view = 0;
  private requestIds = 0;
  private startedAt = new Map<number, { epoch: number; view: number }>();

  constructor(
    private readonly deps: AddDeviceDeps,
    wrap: Wrap = (value) => value,
  ) {
    this.state = wrap<AddDeviceState>({ ...freshFields(), open: false, request: null, cancelling: false });
  }

  get busy(): boolean {
    return this.state.saving || this.state.pairing || this.state.joiningId !== null;
  }

  get blocked(): boolean {
    return this.busy || this.state.request !== null || this.state.pendingDetect;
  }

  get codeValid(): boolean {
    return isCodeValid(this.state.pairCode);
  }

  get canSave(): boolean {
    return !this.busy && !(this.state.method === "address" && this.state.ip.trim() === "");
  }

  get canPair(): boolean {
    return !this.blocked && this.state.pairAddress.trim() !== "" && this.codeValid;
  }

  // The sweep is offered when a finished scan found nothing, when mDNS failed, or once it has run.
  get sweepOffered(): boolean {
    const state = this.state;
    return (state.scanStatus === "done" && state.found.length === 0) || state.mdnsError !== null || state.sweepStatus !== "idle";
  }

  // The targets are a choice when there are several, or one that is not the address already.
  get targetsOffered(): boolean {
    const { targets, pairAddress } = this.state;
    return targets.length > 1 || (targets.length === 1 && targets[0].connectionId !== pairAddress);
  }

  get scanButtonMode(): "cancel" | "rescan" | "scan" {
    if (this.state.request?.kind === "scan" && !this.state.cancelling) return "cancel";
    return this.state.scanStatus === "done" ? "rescan" : "scan";
  }

  get scanButtonDisabled(): boolean {
    return this.scanButtonMode === "cancel" ? this.busy : this.blocked;
  }

  get discoverStatus(): StatusLine {
    const state = this.state;
    if (state.cancelling || state.request?.kind === "detect") return { key: "wireless.probeWaiting" };
    switch (state.scanStatus) {
      case "idle":
        return { key: "wireless.discover.idle" };
      case "scanning":
        return { key: "wireless.discover.scanning", spinner: true };
      case "error":
        return { error: state.scanError };
      case "done":
        if (state.found.length > 0) return { key: "wireless.discover.count", params: { count: state.found.length } };
        return state.mdnsError ? null : { key: "wireless.discover.empty" };
    }
  }

  get pairStatus(): StatusLine {
    const state = this.state;
    if (state.pendingDetect || (state.request && state.request.kind !== "detect")) return { key: "wireless.probeWaiting" };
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

  open(): void {
    this.epoch++;
    this.view++;
    this.state.pendingDetect = false;
    this.cancelRunning();
    Object.assign(this.state, freshFields(), { open: true });
  }

  // The close button, Escape or the backdrop. Refused while something is being saved, paired or joined.
  close(): boolean {
    if (!this.state.open || this.busy || this.state.closing) return false;
    this.state.closing = true;
    this.epoch++;
    this.view++;
    this.state.pendingDetect = false;
    this.cancelRunning();
    this.state.pairCode = "";
    this.state.open = false;
    this.deps.closed();
    return true;
  }

  switchMethod(method: AddMethod): void {
    if (!this.state.open || this.busy || method === this.state.method) return;
    this.state.method = method;
    this.view++;
    this.state.pendingDetect = false;
    this.cancelRunning();
    if (method !== "pair") return;
    if (this.state.request) this.state.pendingDetect = true;
    else void this.detect();
  }

  // ---- the running discovery request

  private begin(kind: RequestKind): RunningRequest | null {
    if (!this.state.open || this.state.request || this.busy) return null;
    const request: RunningRequest = { id: ++this.requestIds, kind, cancelled: false };
    this.startedAt.set(request.id, { epoch: this.epoch, view: this.view });
    this.state.request = request;
    this.state.cancelling = false;
    return request;
  }

  private isRunning(id: number): boolean {
    return this.state.request?.id === id;
  }

  private wanted(id: number): boolean {
    const start = this.startedAt.get(id);
    return this.isRunning(id) && start !== undefined && start.epoch === this.epoch && start.view === this.view;
  }

  private end(id: number): void {
    if (this.isRunning(id)) {
      const current = this.wanted(id);
      this.state.request = null;
      this.state.cancelling = false;
      if (!current) this.putBackStatuses();
    }
    this.startedAt.delete(id);
    if (this.state.pendingDetect) {
      if (this.state.method !== "pair") this.state.pendingDetect = false;
      else if (!this.busy && !this.state.request) void this.detect();
    }
  }

  // A request that was overtaken by a close, reopen or method switch leaves no spinner behind.
  private putBackStatuses(): void {
    const state = this.state;
    if (state.scanStatus === "scanning") state.scanStatus = state.found.length > 0 ? "done" : "idle";
    if (state.sweepStatus === "running") state.sweepStatus = state.found.length > 0 ? "done" : "idle";
    if (state.detectStatus === "detecting") state.detectStatus = "idle";
  }

  private cancelRunning(): void {
    const request = this.state.request;
    if (!request || request.cancelled) return;
    request.cancelled = true;
    this.state.cancelling = true;
    this.deps.cancelWirelessScan().catch(() => undefined);
  }

  // ---- network scan

  // The scan button: cancels a scan that runs and is not being cancelled, else starts one.
  async scanButton(): Promise<void> {
    const request = this.state.request;
    if (request?.kind === "scan" && !this.state.cancelling) {
      if (!this.busy) this.cancelRunning();
      return;
    }
    await this.scan();
  }

  async scan(): Promise<void> {
    const request = this.begin("scan");
    if (!request) return;
    const state = this.state;
    state.scanStatus = "scanning";
    state.scanError = null;
    state.mdnsError = null;
    state.found = [];
    state.joinedAlias = null;
    try {
      const answer = await this.deps.scanWireless();
      if (!this.wanted(request.id)) return;
      state.found = Array.isArray(answer.devices) ? answer.devices : [];
      this.dropStaleAliases();
      state.mdnsError = answer.mdnsError ?? null;
      state.scanStatus = "done";
    } catch (error) {
      if (!this.wanted(request.id)) return;
      state.scanStatus = "error";
      state.scanError = error;
    } finally {
      this.end(request.id);
    }
  }

  async sweep(): Promise<void> {
    const request = this.begin("sweep");
    if (!request) return;
    const state = this.state;
    state.sweepStatus = "running";
    state.sweepError = null;
    try {
      const answer = await this.deps.scanWirelessPorts();
      if (!this.wanted(request.id)) return;
      const listed = new Set(state.found.map((entry) => entry.connectionId));
      const added = (Array.isArray(answer) ? answer : []).filter((entry) => {
        if (listed.has(entry.connectionId)) return false;
        listed.add(entry.connectionId);
        return true;
      });
      state.found = [...state.found, ...added];
      this.dropStaleAliases();
      state.sweepStatus = "done";
    } catch (error) {
      if (!this.wanted(request.id)) return;
      state.sweepError = error;
      state.sweepStatus = "done";
    } finally {
      this.end(request.id);
    }
  }

  private dropStaleAliases(): void {
    const listed = new Set(this.state.found.map((entry) => entry.connectionId));
    const kept: Record<string, string> = {};
    for (const [connectionId, alias] of Object.entries(this.state.foundAliases)) {
      if (listed.has(connectionId)) kept[connectionId] = alias;
    }
    this.state.foundAliases = kept;
  }

  setFoundAlias(connectionId: string, alias: string): void {
    this.state.foundAliases = { ...this.state.foundAliases, [connectionId]: alias };
  }

  // Registers a found device; the dialog stays open so that more can be joined.
  async join(entry: DiscoveredDevice): Promise<void> {
    const state = this.state;
    if (!state.open || this.blocked) return;
    state.joiningId = entry.connectionId;
    state.joinErrorId = null;
    state.joinError = null;
    state.joinedAlias = null;
    const alias = Object.hasOwn(state.foundAliases, entry.connectionId) ? state.foundAliases[entry.connectionId].trim() : "";
    const request: JoinRequest = { ip: entry.ip, port: entry.port };
    if (alias !== "") request.alias = alias;
    try {
      const joined = await this.deps.joinWireless(request);
      await this.deps.reloadStatus();
      state.found = state.found.map((found) => (found.ip === entry.ip ? { ...found, registered: true } : found));
      state.joinedAlias = joined.alias;
    } catch (error) {
      state.joinErrorId = entry.connectionId;
      state.joinError = error;
    } finally {
      state.joiningId = null;
    }
  }

  // ---- pairing

  async detect(): Promise<void> {
    const state = this.state;
    if (!state.open || state.method !== "pair" || this.busy || state.request) return;
    state.pendingDetect = false;
    const request = this.begin("detect");
    if (!request) return;
    state.detectStatus = "detecting";
    state.targets = [];
    state.detectError = null;
    const edits = state.addressEdits;
    try {
      const answer = await this.deps.scanPairingTargets();
      if (!this.wanted(request.id)) return;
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
      if (!this.wanted(request.id)) return;
      state.detectStatus = "error";
      state.detectError = error;
    } finally {
      this.end(request.id);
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
    if (!state.open || !this.canPair) return;
    state.pairError = null;
    state.pairing = true;
    const request: PairRequest = { address: state.pairAddress.trim(), code: state.pairCode.trim() };
    const alias = state.alias.trim();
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
    if (paired) this.close();
  }

  // ---- USB serial and address

  async save(): Promise<void> {
    const state = this.state;
    if (!state.open || !this.canSave || (state.method !== "usb" && state.method !== "address")) return;
    state.saveError = null;
    const address = state.method === "address";
    let port = 0;
    if (address) {
      const text = String(state.port).trim();
      const parsed = text === "" || /^0+$/.test(text) ? DEFAULT_PORT : parsePort(text);
      if (parsed === null) {
        state.saveError = { code: "wireless.editPort.invalid" };
        return;
      }
      port = parsed;
    }
    const alias = state.alias.trim();
    const device: Device = {
      id: "",
      alias: alias !== "" ? alias : this.deps.defaultAlias(this.deps.deviceCount() + 1),
      kind: address ? "wifi" : "usb",
      serial: address ? "" : state.serial.trim(),
      ip: address ? state.ip.trim() : "",
      port,
      lastSessionStartedAt: null,
    };
    state.saving = true;
    let saved = false;
    try {
      await this.deps.addDevice(device);
      saved = true;
      await this.deps.reloadStatus().catch(() => undefined);
    } catch (error) {
      state.saveError = error;
    } finally {
      state.saving = false;
    }
    if (saved) this.close();
  }
}
