// The devices page's own state and actions: per-device busy marks and errors, the bulk actions, rename,
// port edit, delete confirmation, the sort selector and the reorder. Everything the page changes goes
// through the frame's store actions handed in as `DevicesPageDeps`; the component only draws this state.
import type { Device, DeviceList, SessionInfo, SortDirection, SortMode } from "../core/types";
import type { TextKey, TextParams, Translate } from "../texts/translate";
import { listSignature, shownOrder, sortDevices } from "./deviceOrder";
import { statusOf, type StatusMap } from "./deviceRules";
import { portOutcome, renameOutcome } from "./edits";
import { directionKeys, sortChoice, sortOptionKeys } from "./cardView";
import { ReorderController, type ReorderContext } from "./reorder";

export type OperationKind = "connect" | "disconnect" | "delete";
export type ConnectKind = "connect" | "disconnect";

export interface DevicesPageState {
  rename: { deviceId: string; text: string; cancelled: boolean } | null;
  portEdit: { deviceId: string; text: string; cancelled: boolean } | null;
  editErrors: Record<string, unknown>;
  operationErrors: Record<string, { kind: OperationKind; error: unknown }>;
  // The launch bar's failures, each its device's: the bar shows the selected device's.
  launchErrors: Record<string, { kind: ConnectKind; error: unknown }>;
  busy: Record<string, boolean>;
  bulkBusy: boolean;
  deleteCandidate: string | null;
  deleting: boolean;
  // The sort error line: a failed sort choice is labelled, a failed reorder shows the error alone.
  sortError: { error: unknown; labelled: boolean } | null;
  announcement: { key: TextKey; params?: TextParams; count: number } | null;
  frozenOrder: string[] | null;
}

export interface DevicesPageDeps {
  devices(): readonly Device[];
  statuses(): StatusMap;
  sessions(): readonly SessionInfo[];
  deviceList(): Pick<DeviceList, "sortMode" | "directions" | "manualOrder">;
  lang(): string;
  t: Translate;
  // The frame's store actions. Connect and disconnect reject with the command's error value; the bulk
  // actions build their requests and put their result or failure into the frame's message line.
  connect(deviceId: string): Promise<unknown>;
  disconnect(deviceId: string): Promise<unknown>;
  connectAll(): Promise<unknown>;
  disconnectAll(): Promise<unknown>;
  rename(deviceId: string, alias: string): Promise<unknown>;
  setWifiPort(deviceId: string, port: number): Promise<unknown>;
  deleteDevice(deviceId: string): Promise<unknown>;
  setSortMode(mode: SortMode): Promise<unknown>;
  setSortDirection(mode: Exclude<SortMode, "manual">, direction: SortDirection): Promise<unknown>;
  reorder(orderedIds: string[]): Promise<unknown>;
}

type Wrap = <T extends object>(value: T) => T;

// Records keyed by device id: no prototype, so no id reaches Object.prototype.
function byDevice<T>(): Record<string, T> {
  return Object.create(null) as Record<string, T>;
}

const runningCount = (sessions: readonly SessionInfo[]) => sessions.filter((session) => session.running).length;

export class DevicesPageController {
  readonly state: DevicesPageState;
  readonly reorder: ReorderController;
  private announcements = 0;
  // The mounted page's way to focus a card's handle; none while the page is not mounted.
  private focusHandle: ((deviceId: string) => void) | null = null;

  constructor(
    private readonly deps: DevicesPageDeps,
    wrap: Wrap = (value) => value,
  ) {
    this.state = wrap<DevicesPageState>({
      rename: null,
      portEdit: null,
      editErrors: byDevice(),
      operationErrors: byDevice(),
      launchErrors: byDevice(),
      busy: byDevice(),
      bulkBusy: false,
      deleteCandidate: null,
      deleting: false,
      sortError: null,
      announcement: null,
      frozenOrder: null,
    });
    this.reorder = new ReorderController(
      {
        save: (order) => deps.reorder(order),
        announce: (key, params) => this.announce(key, params),
        aliasOf: (id) => deps.devices().find((device) => device.id === id)?.alias ?? id,
        setSortError: (error) => (this.state.sortError = error === null ? null : { error, labelled: false }),
        focusHandle: (id) => this.focusHandle?.(id),
      },
      wrap,
    );
  }

  // Lends the controller the page's focus for a card's handle; the returned stop takes it back.
  handleFocusWith(focus: (deviceId: string) => void): () => void {
    this.focusHandle = focus;
    return () => {
      if (this.focusHandle === focus) this.focusHandle = null;
    };
  }

  // ---- derived

  // Statuses are read only when they decide the order, so a status event leaves the order of the other
  // modes (and whatever is computed from it) untouched.
  sortedIds(): string[] {
    const deps = this.deps;
    const prefs = deps.deviceList();
    const statuses = prefs.sortMode === "status" ? deps.statuses() : {};
    return sortDevices(deps.devices(), statuses, prefs, deps.lang()).map((device) => device.id);
  }

  shownIds(): string[] {
    const reorder = this.reorder.state;
    return shownOrder(this.sortedIds(), {
      drag: reorder.drag?.order,
      grab: reorder.grab?.order,
      frozen: this.state.frozenOrder,
    });
  }

  reorderContext(): ReorderContext {
    return { shown: this.shownIds(), signature: listSignature(this.deps.devices()), renaming: this.state.rename !== null };
  }

  get sortDisabled(): boolean {
    return this.reorder.busy || this.state.rename !== null;
  }

  get densityDisabled(): boolean {
    return this.sortDisabled || this.state.portEdit !== null;
  }

  get connectAllDisabled(): boolean {
    const statuses = this.deps.statuses();
    return this.state.bulkBusy || !this.deps.devices().some((device) => statusOf(statuses, device.id) === "idle");
  }

  get disconnectAllDisabled(): boolean {
    return this.state.bulkBusy || runningCount(this.deps.sessions()) === 0;
  }

  announce(key: TextKey, params?: TextParams): void {
    this.state.announcement = { key, params, count: ++this.announcements };
  }

  // ---- connect and disconnect

  connect(deviceId: string): Promise<void> {
    return this.operate(deviceId, "connect", "card");
  }

  disconnect(deviceId: string): Promise<void> {
    return this.operate(deviceId, "disconnect", "card");
  }

  // The launch bar's connect or disconnect, under the card's busy mark so that one command per device is
  // under way from either side. Its failure is the bar's to show, for its device.
  launch(deviceId: string, kind: ConnectKind): Promise<void> {
    return this.operate(deviceId, kind, "bar");
  }

  // A failure goes where the action was started: the card's chip or the launch bar.
  private async operate(deviceId: string, kind: ConnectKind, from: "card" | "bar"): Promise<void> {
    const state = this.state;
    if (state.busy[deviceId]) return;
    this.clearFailures(deviceId);
    try {
      await this.whileBusy(deviceId, kind === "connect" ? () => this.deps.connect(deviceId) : () => this.deps.disconnect(deviceId));
    } catch (error) {
      (from === "card" ? state.operationErrors : state.launchErrors)[deviceId] = { kind, error };
    }
  }

  // The next action on a device, from the card or the bar, clears what either shows of its last failure.
  private clearFailures(deviceId: string): void {
    delete this.state.operationErrors[deviceId];
    delete this.state.launchErrors[deviceId];
  }

  private async whileBusy(deviceId: string, run: () => Promise<unknown>): Promise<void> {
    const state = this.state;
    if (state.busy[deviceId]) return;
    state.busy[deviceId] = true;
    try {
      await run();
    } finally {
      delete state.busy[deviceId];
    }
  }

  // Connect all and disconnect all: one at a time, each clearing the cards' edit and operation errors.
  private async bulk(run: () => Promise<unknown>): Promise<void> {
    const state = this.state;
    if (state.bulkBusy) return;
    state.bulkBusy = true;
    state.editErrors = byDevice();
    state.operationErrors = byDevice();
    state.launchErrors = byDevice();
    try {
      await run();
    } catch {
      // The frame's message line shows a failed bulk action.
    } finally {
      state.bulkBusy = false;
    }
  }

  connectAll(): Promise<void> {
    return this.bulk(() => this.deps.connectAll());
  }

  disconnectAll(): Promise<void> {
    return this.bulk(() => this.deps.disconnectAll());
  }

  // ---- rename

  startRename(deviceId: string): void {
    const device = this.findDevice(deviceId);
    if (!device || this.state.rename || this.reorder.busy) return;
    delete this.state.editErrors[deviceId];
    this.state.frozenOrder = this.shownIds();
    this.state.rename = { deviceId, text: device.alias, cancelled: false };
  }

  cancelRename(): Promise<void> {
    if (this.state.rename) this.state.rename.cancelled = true;
    return this.endRename();
  }

  // Enter, or the field losing focus; runs once per rename.
  async endRename(): Promise<void> {
    const rename = this.state.rename;
    if (!rename) return;
    this.state.rename = null;
    const device = this.findDevice(rename.deviceId);
    try {
      if (!device) return;
      const outcome = renameOutcome(rename.text, device.alias, rename.cancelled);
      if (outcome.action === "error") this.state.editErrors[rename.deviceId] = { code: outcome.code };
      if (outcome.action !== "rename") return;
      await this.deps.rename(rename.deviceId, outcome.alias);
    } catch (error) {
      this.state.editErrors[rename.deviceId] = error;
    } finally {
      if (!this.state.rename) this.state.frozenOrder = null;
    }
  }

  // ---- Wi-Fi port

  startPortEdit(deviceId: string): void {
    const device = this.findDevice(deviceId);
    if (!device || this.state.portEdit) return;
    delete this.state.editErrors[deviceId];
    this.state.portEdit = { deviceId, text: String(device.port), cancelled: false };
  }

  cancelPortEdit(): Promise<void> {
    if (this.state.portEdit) this.state.portEdit.cancelled = true;
    return this.endPortEdit();
  }

  async endPortEdit(): Promise<void> {
    const edit = this.state.portEdit;
    if (!edit) return;
    this.state.portEdit = null;
    const device = this.findDevice(edit.deviceId);
    if (!device) return;
    const outcome = portOutcome(edit.text, device.port, edit.cancelled);
    if (outcome.action === "error") this.state.editErrors[edit.deviceId] = { code: outcome.code };
    if (outcome.action !== "setPort") return;
    try {
      await this.deps.setWifiPort(edit.deviceId, outcome.port);
    } catch (error) {
      this.state.editErrors[edit.deviceId] = error;
    }
  }

  // ---- delete

  requestDelete(deviceId: string): void {
    if (!this.state.deleting) this.state.deleteCandidate = deviceId;
  }

  cancelDelete(): void {
    if (!this.state.deleting) this.state.deleteCandidate = null;
  }

  async confirmDelete(): Promise<void> {
    const state = this.state;
    const deviceId = state.deleteCandidate;
    if (deviceId === null || state.deleting) return;
    state.deleting = true;
    this.clearFailures(deviceId);
    try {
      await this.deps.deleteDevice(deviceId);
    } catch (error) {
      state.operationErrors[deviceId] = { kind: "delete", error };
    } finally {
      state.deleting = false;
      state.deleteCandidate = null;
    }
  }

  // ---- sort selector

  async chooseSort(mode: SortMode): Promise<void> {
    if (this.sortDisabled) return;
    const prefs = this.deps.deviceList();
    const choice = sortChoice(prefs.sortMode, prefs.directions, mode);
    if (choice.command === "none") return;
    this.state.sortError = null;
    try {
      if (choice.command === "mode") {
        await this.deps.setSortMode(choice.mode);
        return;
      }
      await this.deps.setSortDirection(choice.mode, choice.direction);
      const t = this.deps.t;
      this.announce("device.sort.directionChanged", {
        mode: t(sortOptionKeys[choice.mode]),
        direction: t(directionKeys[choice.direction]),
      });
    } catch (error) {
      this.state.sortError = { error, labelled: true };
    }
  }

  // The devices store changed: an edit of a device that left ends, and a reorder begun on the old list
  // is cancelled.
  devicesChanged(): void {
    const ids = new Set(this.deps.devices().map((device) => device.id));
    if (this.state.rename && !ids.has(this.state.rename.deviceId)) {
      this.state.rename = null;
      this.state.frozenOrder = null;
    }
    if (this.state.portEdit && !ids.has(this.state.portEdit.deviceId)) this.state.portEdit = null;
    if (this.state.deleteCandidate !== null && !ids.has(this.state.deleteCandidate) && !this.state.deleting) {
      this.state.deleteCandidate = null;
    }
    this.reorder.listChanged(listSignature(this.deps.devices()));
  }

  private findDevice(deviceId: string): Device | undefined {
    return this.deps.devices().find((device) => device.id === deviceId);
  }
}
