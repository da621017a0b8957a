// The devices page's message line: the connect-all summary, the disconnect-all count, a warning or a
// failed bulk action.
import type { ConnectRequest, ConnectResult, Device, UserError, UserMessage } from "../core/types";
import { connectionIdOf, statusOf, type StatusMap } from "./deviceRules";
import type { TextKey, TextParams } from "../texts/translate";

export type Translate = (key: TextKey, params?: TextParams) => string;
// The frame's error display: any error value to one line of text.
export type Describe = (error: unknown) => string;

export type DeviceMessage =
  | { kind: "warning"; warning: UserError | UserMessage }
  | { kind: "connectAll"; result: ConnectResult }
  | { kind: "disconnectAll"; before: number; after: number }
  | { kind: "error"; labelKey: TextKey; error: unknown };

export function connectAllSummary(result: ConnectResult, t: Translate, describe: Describe): string {
  const parts: string[] = [];
  const outcomes = Array.isArray(result.outcomes) ? result.outcomes : [];
  if (outcomes.length > 0) {
    parts.push(t("device.connectSummary.success", { count: outcomes.filter((outcome) => outcome.ok).length }));
    const failed = outcomes.filter((outcome) => !outcome.ok);
    if (failed.length > 0) {
      const details = failed
        .map((outcome) =>
          t("device.connectSummary.item", {
            alias: outcome.alias || outcome.deviceId,
            reason: outcome.error ? describe(outcome.error) : t("device.unknownReason"),
          }),
        )
        .join(t("common.listSeparator"));
      parts.push(t("device.connectSummary.failed", { count: failed.length, details }));
    }
  }
  if (result.warning) parts.push(describe(result.warning));
  return parts.length > 0 ? parts.join(" · ") : t("device.connectSummary.none");
}

export function disconnectSummary(before: number, after: number, t: Translate): string {
  if (before <= 0) return t("device.disconnectSummary.none");
  return t("device.disconnectSummary.done", { count: Math.max(0, before - after) });
}

export function deviceMessageText(message: DeviceMessage, t: Translate, describe: Describe): string {
  switch (message.kind) {
    case "warning":
      return describe(message.warning);
    case "connectAll":
      return connectAllSummary(message.result, t, describe);
    case "disconnectAll":
      return disconnectSummary(message.before, message.after, t);
    case "error":
      return t(message.labelKey, { reason: describe(message.error) });
  }
}

// Connect all sends one request per idle device with a connection id, in store order; offline Wi-Fi
// devices, though connectable one by one, are left out. With none, nothing is sent and the message line
// shows this warning.
export function connectAllRequests(
  devices: readonly Device[],
  statuses: StatusMap,
  argsOf: (deviceId: string) => string[],
): ConnectRequest[] {
  return devices
    .filter((device) => statusOf(statuses, device.id) === "idle" && connectionIdOf(device) !== "")
    .map((device) => ({ deviceId: device.id, args: argsOf(device.id) }));
}

export const noConnectableWarning: UserMessage = { code: "session.noConnectableDevices" };
