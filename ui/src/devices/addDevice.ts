// The add-device dialog's logic: which method is shown (USB serial, address, network scan, pairing), the
// alias they share, opening and closing. Each method's own logic is in its module (addDeviceAddress,
// addDeviceScan, addDevicePairing); the discovery requests and the counters that keep late answers out
// are in addDeviceRequests.
import type {
  Device,
  DiscoveredDevice,
  JoinRequest,
  PairingTarget,
  PairRequest,
  WirelessJoin,
  WirelessScan,
} from "../core/types";
import type { TextKey, TextParams } from "../texts/translate";
import { AddressMethod } from "./addDeviceAddress";
import { PairingMethod } from "./addDevicePairing";
import { AddDeviceRequests, type Wrap } from "./addDeviceRequests";
import { ScanMethod } from "./addDeviceScan";

export type AddMethod = "usb" | "address" | "discover" | "pair";

export interface DialogState {
  open: boolean;
  method: AddMethod;
  // Given to a device added by serial or address, and to a paired one.
  alias: string;
  closing: boolean;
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

// What a method's logic reads of the dialog around it.
export interface MethodContext {
  readonly requests: AddDeviceRequests;
  isOpen(): boolean;
  method(): AddMethod;
  alias(): string;
  // Something is being saved, paired or joined.
  busy(): boolean;
  // Busy, or a discovery request runs or waits.
  blocked(): boolean;
  close(): boolean;
}

// A status line: a text (with a spinner while something runs), an error for the error display, or none.
export type StatusLine = { key: TextKey; params?: TextParams; spinner?: boolean } | { error: unknown } | null;

function freshDialogFields() {
  return { method: "usb" as AddMethod, alias: "", closing: false };
}

export class AddDeviceController {
  readonly state: DialogState;
  readonly requests: AddDeviceRequests;
  readonly address: AddressMethod;
  readonly network: ScanMethod;
  readonly pairing: PairingMethod;

  constructor(
    private readonly deps: AddDeviceDeps,
    wrap: Wrap = (value) => value,
  ) {
    this.state = wrap<DialogState>({ ...freshDialogFields(), open: false });
    this.requests = new AddDeviceRequests(
      {
        mayStart: () => this.state.open && !this.busy,
        cancel: () => deps.cancelWirelessScan(),
        overtaken: () => {
          this.network.putBackStatuses();
          this.pairing.putBackStatuses();
        },
        ended: () => this.pairing.requestEnded(),
      },
      wrap,
    );
    const context: MethodContext = {
      requests: this.requests,
      isOpen: () => this.state.open,
      method: () => this.state.method,
      alias: () => this.state.alias,
      busy: () => this.busy,
      blocked: () => this.blocked,
      close: () => this.close(),
    };
    this.address = new AddressMethod(context, deps, wrap);
    this.network = new ScanMethod(context, deps, wrap);
    this.pairing = new PairingMethod(context, deps, wrap);
  }

  get busy(): boolean {
    return this.address.state.saving || this.pairing.state.pairing || this.network.state.joiningId !== null;
  }

  get blocked(): boolean {
    return this.busy || this.requests.running !== null || this.pairing.state.pendingDetect;
  }

  // Every opening starts from fresh fields. A request still running in the core is cancelled, not
  // forgotten: it runs on until it answers, so that only one ever runs.
  open(): void {
    this.leave(true);
    Object.assign(this.state, freshDialogFields(), { open: true });
    this.address.reset();
    this.network.reset();
    this.pairing.reset();
  }

  // The close button, Escape or the backdrop. Refused while something is being saved, paired or joined.
  close(): boolean {
    if (!this.state.open || this.busy || this.state.closing) return false;
    this.state.closing = true;
    this.leave(true);
    this.pairing.state.pairCode = "";
    this.state.open = false;
    this.deps.closed();
    return true;
  }

  switchMethod(method: AddMethod): void {
    if (!this.state.open || this.busy || method === this.state.method) return;
    this.state.method = method;
    this.leave(false);
    if (method === "pair") this.pairing.chosen();
  }

  // What the dialog showed is left: answers of a request started before are late, a waiting detect is
  // dropped and the running request is cancelled.
  private leave(newEpoch: boolean): void {
    if (newEpoch) this.requests.newEpoch();
    else this.requests.newView();
    this.pairing.state.pendingDetect = false;
    this.requests.cancelRunning();
  }
}
