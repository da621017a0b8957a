// The add-device dialog's USB serial and address methods: one form that registers a device by its serial
// or by its ip and port, under the alias typed or the default one.
import type { Device } from "../core/types";
import type { AddDeviceDeps, MethodContext } from "./addDevice";
import type { Wrap } from "./addDeviceRequests";
import { parsePort } from "./edits";

export const DEFAULT_PORT = 5555;

export interface AddressState {
  serial: string;
  ip: string;
  // A number field: the page may hand over the number itself.
  port: string | number;
  saveError: unknown;
  saving: boolean;
}

export function freshAddressFields(): AddressState {
  return { serial: "", ip: "", port: String(DEFAULT_PORT), saveError: null, saving: false };
}

export class AddressMethod {
  readonly state: AddressState;

  constructor(
    private readonly context: MethodContext,
    private readonly deps: Pick<AddDeviceDeps, "addDevice" | "reloadStatus" | "deviceCount" | "defaultAlias">,
    wrap: Wrap = (value) => value,
  ) {
    this.state = wrap<AddressState>(freshAddressFields());
  }

  get canSave(): boolean {
    return !this.context.busy() && !(this.context.method() === "address" && this.state.ip.trim() === "");
  }

  reset(): void {
    Object.assign(this.state, freshAddressFields());
  }

  async save(): Promise<void> {
    const state = this.state;
    const method = this.context.method();
    if (!this.context.isOpen() || !this.canSave || (method !== "usb" && method !== "address")) return;
    state.saveError = null;
    const address = method === "address";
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
    const alias = this.context.alias().trim();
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
    if (saved) this.context.close();
  }
}
