// The launch bar under the pages: the selected device's command line, its invalid options, copy and the
// connect or disconnect entry.
import type { Device } from "../core/types";
import type { TextKey, TextParams } from "../texts/translate";
import { blockedReason, connectionIdOf, isConnectable, type ShownStatus } from "./deviceRules";

export const PROGRAM_NAME = "scrcpy";

export type LaunchCommand =
  | { kind: "pickDevice" }
  | { kind: "noCommand" }
  // The arguments' rules have not loaded yet: the line waits for them rather than show a partial one.
  | { kind: "pending" }
  | { kind: "command"; connectionId: string; args: string[]; line: string };

// Joined by single blanks without quoting: an argument holding a blank stands in the line as it is.
export function commandLine(connectionId: string, args: readonly string[]): string {
  return [PROGRAM_NAME, "-s", connectionId, ...args].join(" ");
}

// `args` is null while the rules that build them are still loading.
export function launchCommand(device: Device | null, args: (() => string[]) | null): LaunchCommand {
  if (!device) return { kind: "pickDevice" };
  const connectionId = connectionIdOf(device);
  if (connectionId === "") return { kind: "noCommand" };
  if (!args) return { kind: "pending" };
  const list = args();
  return { kind: "command", connectionId, args: list, line: commandLine(connectionId, list) };
}

export interface EntryButton {
  action: "connect" | "disconnect" | null;
  label: { key: TextKey; params?: TextParams };
  tipKey: TextKey;
  enabled: boolean;
}

export function entryButton(device: Device | null, status: ShownStatus, running: boolean): EntryButton {
  if (!device) {
    return { action: null, label: { key: "launchbar.entryLabel.none" }, tipKey: "launchbar.entryTitle.noDevice", enabled: false };
  }
  const connected = status === "connected";
  const connectable = isConnectable(device, status);
  const action = connected ? "disconnect" : connectable ? "connect" : null;
  const label = { key: connected ? "launchbar.entryLabel.disconnect" : "launchbar.entryLabel.connect", params: { alias: device.alias } } as const;
  let tipKey: TextKey;
  if (running) tipKey = "launchbar.entryTitle.busy";
  else if (connected) tipKey = "launchbar.entryTitle.disconnect";
  else if (connectable) tipKey = "launchbar.entryTitle.connect";
  else tipKey = blockedReason(device, status) ?? "launchbar.entryTitle.blocked";
  return { action, label, tipKey, enabled: !running && action !== null };
}

// Sideways scrolling of the command by the larger wheel axis; lines count 16 px, pages the box width.
export function wheelScroll(
  event: { deltaX: number; deltaY: number; deltaMode: number },
  boxWidth: number,
): number {
  const delta = Math.abs(event.deltaX) >= Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
  if (event.deltaMode === 1) return delta * 16;
  if (event.deltaMode === 2) return delta * boxWidth;
  return delta;
}

// The copy button's tooltip; a failed copy is told beside it, with its own tooltip.
export type CopyTip = "empty" | "copy" | "copied";

export function copyTipKey(tip: CopyTip): TextKey {
  switch (tip) {
    case "empty":
      return "launchbar.copyTip.empty";
    case "copied":
      return "launchbar.copyTip.copied";
    default:
      return "launchbar.copyTip.copy";
  }
}
