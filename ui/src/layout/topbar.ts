// What the top bar's device pill and environment chip say.
import type { CompatStatus, EnvStatus } from "../core/types";
import type { TextKey, Translate } from "../texts/translate";

export function devicePillText(t: Translate, total: number, online: number, connected: number): string {
  const count = total === 1 ? t("topbar.device.one") : t("topbar.device.other", { count: total });
  return [count, t("topbar.online", { count: online }), t("topbar.connected", { count: connected })].join(" · ");
}

export type EnvChipKind = "checking" | "ready" | "mismatch" | "notReady";

export interface EnvChip {
  kind: EnvChipKind;
  label: TextKey;
  tip: TextKey;
  warn: boolean;
}

export function envChip(env: EnvStatus | null, compat: CompatStatus | null): EnvChip {
  if (!env) return { kind: "checking", label: "topbar.envChecking", tip: "topbar.envTip", warn: false };
  if (env.ready && compat?.status === "ok") return { kind: "ready", label: "topbar.envReady", tip: "topbar.envTip", warn: false };
  if (env.ready) return { kind: "mismatch", label: "topbar.envMismatch", tip: "topbar.envMismatchTip", warn: true };
  return { kind: "notReady", label: "topbar.envNotReady", tip: "topbar.envNotReadyTip", warn: true };
}
