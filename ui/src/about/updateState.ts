// The application update as the about dialog's update view shows it: one state record, replaced as a
// whole, and the texts, versions and actions of each state.
import type { AppUpdateCheck, AppUpdateErrorKind, ChannelView } from "../core/types";
import type { TextKey, Translate } from "../texts/translate";
import { channelName } from "../environment/channels";

export type UpdateKind = "checking" | "upToDate" | "installedNewer" | "available" | "downloading" | "ready" | "failed";
export type FailureKind = AppUpdateErrorKind;

export interface UpdateState {
  kind: UpdateKind;
  current: string;
  latest: string;
  percent: number;
  channel: ChannelView | null;
  phase: string;
  failure: FailureKind | null;
}

export const PENDING_VERSION = "—";

const CHECK_KINDS: Partial<Record<AppUpdateCheck["state"], UpdateKind>> = {
  updateAvailable: "available",
  ready: "ready",
  installedNewer: "installedNewer",
};

export function stateFromCheck(answer: AppUpdateCheck): UpdateState {
  return {
    kind: CHECK_KINDS[answer.state] ?? "upToDate",
    current: typeof answer.current === "string" ? answer.current : "",
    latest: typeof answer.latest === "string" ? answer.latest : "",
    percent: 0,
    channel: null,
    phase: "download",
    failure: null,
  };
}

export function freshCheck(programVersion: string | null): UpdateState {
  return {
    kind: "checking",
    current: programVersion ?? "",
    latest: "",
    percent: 0,
    channel: null,
    phase: "download",
    failure: null,
  };
}

const FAILURE_KINDS: readonly FailureKind[] = ["check", "download", "noAsset", "write"];

// The error's own kind when it is one of the four, else the operation's.
export function failureKind(error: unknown, fallback: FailureKind): FailureKind {
  const kind = typeof error === "object" && error !== null ? (error as { kind?: unknown }).kind : undefined;
  return FAILURE_KINDS.find((known) => known === kind) ?? fallback;
}

export function failedState(state: UpdateState, error: unknown, fallback: FailureKind): UpdateState {
  return { ...state, kind: "failed", failure: failureKind(error, fallback) };
}

const FAILURE_TEXTS: Record<FailureKind, { title: TextKey; desc: TextKey }> = {
  check: { title: "about.failure.check.title", desc: "about.failure.check.desc" },
  download: { title: "about.failure.download.title", desc: "about.failure.download.desc" },
  noAsset: { title: "about.failure.noAsset.title", desc: "about.failure.noAsset.desc" },
  write: { title: "about.failure.write.title", desc: "about.failure.write.desc" },
};

export function updateTitle(state: UpdateState, t: Translate): string {
  switch (state.kind) {
    case "checking":
      return t("about.update.checkingTitle");
    case "upToDate":
      return t("about.update.upToDateTitle");
    case "installedNewer":
      return t("about.update.installedNewerTitle");
    case "available":
      return t("about.update.availableTitle", { version: state.latest });
    case "downloading":
      return t("about.update.downloadingTitle", { version: state.latest });
    case "ready":
      return t("about.update.readyTitle");
    case "failed":
      return t(FAILURE_TEXTS[state.failure ?? "check"].title);
  }
}

export function updateDescription(state: UpdateState, t: Translate): string {
  switch (state.kind) {
    case "checking":
      return t("about.update.checkingDesc");
    case "upToDate":
      return t("about.update.upToDateDesc", { version: state.latest || state.current });
    case "installedNewer":
      return t("about.update.installedNewerDesc", { current: state.current, latest: state.latest });
    case "available":
      return t("about.update.availableDesc");
    case "downloading":
      return t("about.update.downloadingDesc");
    case "ready":
      return t("about.update.readyDesc");
    case "failed":
      return t(FAILURE_TEXTS[state.failure ?? "check"].desc);
  }
}

// The two version lines; none while failed.
export function versionLines(
  state: UpdateState,
  programVersion: string | null,
  t: Translate,
): { current: string; latest: string } | null {
  if (state.kind === "failed") return null;
  const latest = state.kind === "checking" ? t("about.update.latestPending") : state.latest || PENDING_VERSION;
  return {
    current: t("about.update.current", { current: state.current || programVersion || PENDING_VERSION }),
    latest: t("about.update.latest", { latest }),
  };
}

// While downloading: what is happening and through which channel.
export function downloadLines(state: UpdateState, t: Translate): { status: string; channel: string } | null {
  if (state.kind !== "downloading") return null;
  return {
    status: t(state.phase === "verify" ? "about.update.verifying" : "about.update.downloading"),
    channel: t("about.update.channel", {
      channel: state.channel ? channelName(state.channel, t) : t("about.update.channelConnecting"),
    }),
  };
}

// `channelCount` is the direct link plus the proxies.
export function switchOffered(state: UpdateState, channelCount: number): boolean {
  return state.kind === "downloading" && state.phase === "download" && channelCount > 1;
}

export type UpdateAction = "download" | "apply" | "cancelDownload" | "recheck" | "retry";

export interface ActionButton {
  action: UpdateAction;
  label: TextKey;
  primary: boolean;
  disabled: boolean;
}

// The one action of the state, or none after a "write" failure (the user must update by hand).
export function updateAction(state: UpdateState): ActionButton | null {
  switch (state.kind) {
    case "available":
      return { action: "download", label: "about.update.apply", primary: true, disabled: false };
    case "ready":
      return { action: "apply", label: "about.update.restartApply", primary: true, disabled: false };
    case "downloading":
      return { action: "cancelDownload", label: "about.update.cancelDownload", primary: false, disabled: false };
    case "checking":
      return { action: "recheck", label: "about.update.recheck", primary: false, disabled: true };
    case "upToDate":
    case "installedNewer":
      return { action: "recheck", label: "about.update.recheck", primary: false, disabled: false };
    case "failed":
      return state.failure === "write"
        ? null
        : { action: "retry", label: "about.update.retry", primary: true, disabled: false };
  }
}

export function restartHint(state: UpdateState, connected: number, t: Translate): string | null {
  if (state.kind !== "ready" || !(connected > 0)) return null;
  return connected === 1
    ? t("about.update.restartHint.one")
    : t("about.update.restartHint.other", { count: connected });
}

export function percentWidth(state: UpdateState): number {
  const value = Number.isFinite(state.percent) ? state.percent : 0;
  return Math.min(100, Math.max(0, Math.round(value)));
}
