// The devices page's message line: the connect-all summary, the disconnect-all count, a warning or a
// failed bulk action. The message itself is the frame's; this is how the page words it.
import type { ConnectResult, UserError, UserMessage } from "../core/types";
import type { DisplayError } from "../texts/errorText";
import type { TextKey, Translate } from "../texts/translate";

export type DeviceMessage =
  | { kind: "warning"; warning: UserError | UserMessage }
  | { kind: "connectAllResult"; result: ConnectResult }
  | { kind: "disconnectPair"; before: number; after: number }
  | { kind: "error"; labelKey: TextKey; error: unknown };

export function connectAllSummary(result: ConnectResult, t: Translate, describe: DisplayError): string {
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

export function deviceMessageText(message: DeviceMessage, t: Translate, describe: DisplayError): string {
  switch (message.kind) {
    case "warning":
      return describe(message.warning);
    case "connectAllResult":
      return connectAllSummary(message.result, t, describe);
    case "disconnectPair":
      return disconnectSummary(message.before, message.after, t);
    case "error":
      return t(message.labelKey, { reason: describe(message.error) });
  }
}
