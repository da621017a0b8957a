// What a device card shows and allows, from the device, its status and the page's marks.
import type { Device, SortDirection, SortMode } from "../core/types";
import type { TextKey } from "../texts/translate";
import { blockedReason, connectionIdOf, isConnectable, statusWordKey, type ShownStatus } from "./deviceRules";

export interface CardAction {
  kind: "connect" | "disconnect";
  labelKey: TextKey;
  disabled: boolean;
  tipKey: TextKey;
}

export interface CardView {
  connectionId: string;
  kindTag: "USB" | "WiFi";
  statusKey: TextKey;
  offlineHintKey: TextKey | null;
  // The port button is offered only for an offline Wi-Fi device.
  canEditPort: boolean;
  action: CardAction;
}

export function cardView(device: Device, status: ShownStatus, busy: boolean): CardView {
  const connectionId = connectionIdOf(device);
  let offlineHintKey: TextKey | null = null;
  if (status === "offline") {
    if (device.kind === "wifi") offlineHintKey = "device.offlineTryConnect";
    else offlineHintKey = connectionId !== "" ? "device.offlineNotConnectable" : "device.offlineSerialPending";
  }
  return {
    connectionId,
    kindTag: device.kind === "wifi" ? "WiFi" : "USB",
    statusKey: statusWordKey[status],
    offlineHintKey,
    canEditPort: device.kind === "wifi" && status === "offline",
    action: cardAction(device, status, busy),
  };
}

function cardAction(device: Device, status: ShownStatus, busy: boolean): CardAction {
  if (status === "connected") {
    return {
      kind: "disconnect",
      labelKey: busy ? "device.disconnecting" : "device.disconnect",
      disabled: busy,
      tipKey: "device.connectHint.connected",
    };
  }
  const reason = blockedReason(device, status);
  const tipKey: TextKey = reason ?? (status === "offline" ? "device.connectHint.offlineWifi" : "device.connectHint.connect");
  return {
    kind: "connect",
    labelKey: busy ? "device.connecting" : "device.connect",
    disabled: busy || !isConnectable(device, status),
    tipKey,
  };
}

// ---- the sort selector of the devices page

export type SortChoice =
  | { command: "none" }
  | { command: "mode"; mode: SortMode }
  | { command: "direction"; mode: Exclude<SortMode, "manual">; direction: SortDirection };

// Another option sets the mode; the current option again flips its direction when it has one.
export function sortChoice(current: SortMode, directions: Record<Exclude<SortMode, "manual">, SortDirection>, chosen: SortMode): SortChoice {
  if (chosen !== current) return { command: "mode", mode: chosen };
  if (chosen === "manual") return { command: "none" };
  return { command: "direction", mode: chosen, direction: directions[chosen] === "desc" ? "asc" : "desc" };
}

export const sortOptionKeys: Readonly<Record<SortMode, TextKey>> = {
  manual: "device.sort.manual",
  status: "device.sort.status",
  name: "device.sort.name",
  lastConnected: "device.sort.lastConnected",
};

export const directionKeys: Readonly<Record<SortDirection, TextKey>> = {
  asc: "device.sort.ascending",
  desc: "device.sort.descending",
};
