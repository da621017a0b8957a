// The add-device dialog's network scan: an mDNS scan, a port sweep when it found nothing or mDNS failed,
// and joining a found device under an alias typed beside it. The dialog stays open so that more can be
// joined.
import type { DiscoveredDevice, JoinRequest, UserError } from "../core/types";
import type { AddDeviceDeps, MethodContext, StatusLine } from "./addDevice";
import type { Wrap } from "./addDeviceRequests";

export interface ScanState {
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
}

export function freshScanFields(): ScanState {
  return {
    scanStatus: "idle",
    found: [],
    scanError: null,
    mdnsError: null,
    sweepStatus: "idle",
    sweepError: null,
    joiningId: null,
    joinErrorId: null,
    joinError: null,
    joinedAlias: null,
    foundAliases: {},
  };
}

export class ScanMethod {
  readonly state: ScanState;

  constructor(
    private readonly context: MethodContext,
    private readonly deps: Pick<AddDeviceDeps, "scanWireless" | "scanWirelessPorts" | "joinWireless" | "reloadStatus">,
    wrap: Wrap = (value) => value,
  ) {
    this.state = wrap<ScanState>(freshScanFields());
  }

  // The sweep is offered when a finished scan found nothing, when mDNS failed, or once it has run.
  get sweepOffered(): boolean {
    const state = this.state;
    return (state.scanStatus === "done" && state.found.length === 0) || state.mdnsError !== null || state.sweepStatus !== "idle";
  }

  get scanButtonMode(): "cancel" | "rescan" | "scan" {
    if (this.context.requests.running === "scan" && !this.context.requests.state.cancelling) return "cancel";
    return this.state.scanStatus === "done" ? "rescan" : "scan";
  }

  get scanButtonDisabled(): boolean {
    return this.scanButtonMode === "cancel" ? this.context.busy() : this.context.blocked();
  }

  get status(): StatusLine {
    const state = this.state;
    const requests = this.context.requests;
    if (requests.state.cancelling || requests.running === "detect") return { key: "wireless.probeWaiting" };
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

  reset(): void {
    Object.assign(this.state, freshScanFields());
  }

  // A scan or sweep overtaken by a close, reopen or method switch leaves no spinner behind.
  putBackStatuses(): void {
    const state = this.state;
    if (state.scanStatus === "scanning") state.scanStatus = state.found.length > 0 ? "done" : "idle";
    if (state.sweepStatus === "running") state.sweepStatus = state.found.length > 0 ? "done" : "idle";
  }

  // The scan button: cancels a scan that runs and is not being cancelled, else starts one.
  async scanButton(): Promise<void> {
    const requests = this.context.requests;
    if (requests.running === "scan" && !requests.state.cancelling) {
      if (!this.context.busy()) requests.cancelRunning();
      return;
    }
    await this.scan();
  }

  async scan(): Promise<void> {
    const requests = this.context.requests;
    const request = requests.begin("scan");
    if (!request) return;
    const state = this.state;
    state.scanStatus = "scanning";
    state.scanError = null;
    state.mdnsError = null;
    state.found = [];
    state.joinedAlias = null;
    try {
      const answer = await this.deps.scanWireless();
      if (!requests.wanted(request.id)) return;
      state.found = Array.isArray(answer.devices) ? answer.devices : [];
      this.dropStaleAliases();
      state.mdnsError = answer.mdnsError ?? null;
      state.scanStatus = "done";
    } catch (error) {
      if (!requests.wanted(request.id)) return;
      state.scanStatus = "error";
      state.scanError = error;
    } finally {
      requests.end(request.id);
    }
  }

  async sweep(): Promise<void> {
    const requests = this.context.requests;
    const request = requests.begin("sweep");
    if (!request) return;
    const state = this.state;
    state.sweepStatus = "running";
    state.sweepError = null;
    try {
      const answer = await this.deps.scanWirelessPorts();
      if (!requests.wanted(request.id)) return;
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
      if (!requests.wanted(request.id)) return;
      state.sweepError = error;
      state.sweepStatus = "done";
    } finally {
      requests.end(request.id);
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

  aliasOf(connectionId: string): string {
    return Object.hasOwn(this.state.foundAliases, connectionId) ? this.state.foundAliases[connectionId] : "";
  }

  setFoundAlias(connectionId: string, alias: string): void {
    this.state.foundAliases = { ...this.state.foundAliases, [connectionId]: alias };
  }

  // Registers a found device under the alias typed beside it.
  async join(entry: DiscoveredDevice): Promise<void> {
    const state = this.state;
    if (!this.context.isOpen() || this.context.blocked()) return;
    state.joiningId = entry.connectionId;
    state.joinErrorId = null;
    state.joinError = null;
    state.joinedAlias = null;
    const alias = this.aliasOf(entry.connectionId).trim();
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
}
