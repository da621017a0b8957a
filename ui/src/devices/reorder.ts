// Reordering the device list by hand: the pointer drag from a card's handle and the keyboard grab on a
// handle, as one state machine. The page measures the cards and focuses handles; this decides the order,
// when to save, when to cancel and what to announce.
import type { TextKey, TextParams } from "../texts/translate";

export interface Point {
  x: number;
  y: number;
}

// One held reorder: the device moved, the order it makes now, the order it started from and the list
// signature at its start.
export interface ReorderHold {
  deviceId: string;
  order: string[];
  startOrder: string[];
  signature: string;
}

export interface DragState extends ReorderHold {
  start: Point;
  // A press becomes a drag once the pointer has moved 5 px; before that it is only a candidate.
  active: boolean;
  // The card the device will be dropped before, or null for the end of the list (while active).
  targetId: string | null;
}

export interface ReorderState {
  drag: DragState | null;
  grab: ReorderHold | null;
  saving: boolean;
}

// A card's vertical middle, in the pointer's coordinates.
export interface CardMiddle {
  id: string;
  middle: number;
}

export interface ReorderHooks {
  // Sends the new order; resolves once the answer went through the snapshot acceptance, rejects with
  // the command's error value.
  save(order: string[]): Promise<unknown>;
  announce(key: TextKey, params?: TextParams): void;
  aliasOf(deviceId: string): string;
  // Null clears the sort error line.
  setSortError(error: unknown): void;
  focusHandle?(deviceId: string): void;
}

// Whether a reorder may start now: the page passes what it knows of the rest of its state.
export interface ReorderContext {
  shown: readonly string[];
  signature: string;
  renaming: boolean;
}

export const DRAG_THRESHOLD = 5;
export const AUTO_SCROLL_EDGE = 48;
export const AUTO_SCROLL_STEP = 12;

export function sameOrder(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, index) => id === b[index]);
}

// The pointer near the top or bottom edge of the list's scrolling box scrolls it by one step a frame.
export function autoScrollStep(pointerY: number, boxTop: number, boxBottom: number): number {
  if (pointerY < boxTop + AUTO_SCROLL_EDGE) return -AUTO_SCROLL_STEP;
  if (pointerY > boxBottom - AUTO_SCROLL_EDGE) return AUTO_SCROLL_STEP;
  return 0;
}

// The drop before the first other card whose middle lies below the pointer, else at the end.
export function dropOrder(
  startOrder: readonly string[],
  deviceId: string,
  pointerY: number,
  others: readonly CardMiddle[],
): { order: string[]; targetId: string | null } {
  const rest = startOrder.filter((id) => id !== deviceId);
  const target = others.find((card) => card.id !== deviceId && card.middle > pointerY);
  const index = target ? rest.indexOf(target.id) : -1;
  const at = index < 0 ? rest.length : index;
  return { order: [...rest.slice(0, at), deviceId, ...rest.slice(at)], targetId: index < 0 ? null : target!.id };
}

type Wrap = <T extends object>(value: T) => T;

export class ReorderController {
  readonly state: ReorderState;

  constructor(
    private readonly hooks: ReorderHooks,
    wrap: Wrap = (value) => value,
  ) {
    this.state = wrap<ReorderState>({ drag: null, grab: null, saving: false });
  }

  get busy(): boolean {
    return this.state.drag !== null || this.state.grab !== null || this.state.saving;
  }

  // A primary-button press on a handle. True when a drag candidate started (the page then captures the
  // pointer).
  pointerDown(deviceId: string, point: Point, context: ReorderContext): boolean {
    if (this.busy || context.renaming || context.shown.length < 2) return false;
    if (!context.shown.includes(deviceId)) return false;
    const order = [...context.shown];
    this.state.drag = {
      deviceId,
      order,
      startOrder: [...order],
      signature: context.signature,
      start: { ...point },
      active: false,
      targetId: null,
    };
    return true;
  }

  pointerMove(point: Point, others: readonly CardMiddle[]): void {
    const drag = this.state.drag;
    if (!drag || this.state.saving) return;
    if (!drag.active) {
      if (Math.hypot(point.x - drag.start.x, point.y - drag.start.y) < DRAG_THRESHOLD) return;
      drag.active = true;
    }
    const { order, targetId } = dropOrder(drag.startOrder, drag.deviceId, point.y, others);
    if (!sameOrder(order, drag.order)) drag.order = order;
    drag.targetId = targetId;
  }

  async pointerUp(): Promise<void> {
    const drag = this.state.drag;
    if (!drag || this.state.saving) return;
    if (drag.active && !sameOrder(drag.order, drag.startOrder)) {
      await this.save(drag, false);
      return;
    }
    this.state.drag = null;
  }

  // A cancelled pointer, or the window losing focus: no message.
  pointerCancel(): void {
    if (this.state.drag && !this.state.saving) this.state.drag = null;
  }

  // Escape anywhere during a drag or grab.
  escape(): boolean {
    if (this.state.saving || (!this.state.drag && !this.state.grab)) return false;
    this.state.drag = null;
    this.state.grab = null;
    this.hooks.announce("device.sort.cancelled");
    return true;
  }

  // A key on a device's handle. True when the key was used (the page then prevents its default).
  keyDown(deviceId: string, key: string, context: ReorderContext): boolean {
    if (this.state.saving || context.renaming || context.shown.length < 2) return false;
    if (this.state.grab && this.state.grab.deviceId !== deviceId) this.state.grab = null;
    const grab = this.state.grab;
    const isToggle = key === " " || key === "Spacebar" || key === "Enter";
    if (!grab) {
      if (!isToggle || this.state.drag || !context.shown.includes(deviceId)) return false;
      const order = [...context.shown];
      this.state.grab = { deviceId, order, startOrder: [...order], signature: context.signature };
      this.hooks.announce("device.sort.grabbed", { alias: this.hooks.aliasOf(deviceId) });
      return true;
    }
    if (isToggle) {
      if (sameOrder(grab.order, grab.startOrder)) {
        this.state.grab = null;
        this.hooks.announce("device.sort.cancelled");
      } else {
        void this.save(grab, true);
      }
      return true;
    }
    if (key === "ArrowUp" || key === "ArrowDown") {
      const from = grab.order.indexOf(deviceId);
      const to = key === "ArrowUp" ? from - 1 : from + 1;
      if (from >= 0 && to >= 0 && to < grab.order.length) {
        const order = [...grab.order];
        order.splice(from, 1);
        order.splice(to, 0, deviceId);
        grab.order = order;
        this.hooks.announce("device.sort.moved", {
          alias: this.hooks.aliasOf(deviceId),
          index: to + 1,
          total: order.length,
        });
      }
      return true;
    }
    if (key === "Escape") {
      this.state.grab = null;
      this.hooks.announce("device.sort.cancelled");
      return true;
    }
    if (key === "Tab") this.state.grab = null;
    return false;
  }

  // The grabbed handle lost focus: the grab ends without a message.
  handleBlur(deviceId: string): void {
    if (!this.state.saving && this.state.grab?.deviceId === deviceId) this.state.grab = null;
  }

  // The devices store changed. A drag or grab that began on another list would save a stale order.
  listChanged(signature: string): void {
    if (this.state.saving) return;
    const drag = this.state.drag;
    const grab = this.state.grab;
    let announce = false;
    if (drag && drag.signature !== signature) {
      announce = drag.active;
      this.state.drag = null;
    }
    if (grab && grab.signature !== signature) {
      announce = true;
      this.state.grab = null;
    }
    if (announce) this.hooks.announce("device.sort.listChanged");
  }

  private async save(hold: ReorderHold, fromKeyboard: boolean): Promise<void> {
    const order = [...hold.order];
    this.state.saving = true;
    this.hooks.setSortError(null);
    try {
      await this.hooks.save(order);
      this.hooks.announce("device.sort.dropped", {
        alias: this.hooks.aliasOf(hold.deviceId),
        index: order.indexOf(hold.deviceId) + 1,
        total: order.length,
      });
    } catch (error) {
      this.hooks.setSortError(error);
    } finally {
      this.state.saving = false;
      this.state.drag = null;
      this.state.grab = null;
      if (fromKeyboard) this.hooks.focusHandle?.(hold.deviceId);
    }
  }
}
