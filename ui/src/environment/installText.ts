// What the progress block of a runtime install shows: the phase text, the channel line with the attempt
// clock, the percent and which buttons it offers.
import { formatBytes } from "./byteSize";
import { channelName } from "./channels";
import type { Translate } from "../texts/translate";
import type { DisplayError } from "../texts/errorText";
import type { InstallState } from "./installState";

export type InstallView = Readonly<InstallState>;

// An attempt event has named the channel being tried, and no event since has named the channel in use.
export function attemptRunning(s: InstallView): boolean {
  return s.installing && s.attempt > 0 && !s.channel;
}

export function phaseText(s: InstallView, t: Translate): string | null {
  if (s.pendingConfirmation) return t("install.phase.needsConfirmation");
  if (!s.phase || (attemptRunning(s) && !s.asset)) return null;
  switch (s.phase) {
    case "download":
      if (!s.asset) return null;
      if (s.done == null) return t("install.phase.preparing");
      if (s.total != null && s.total > 0) {
        return t("install.phase.downloadingTotal", { done: formatBytes(s.done), total: formatBytes(s.total) });
      }
      return t("install.phase.downloading", { done: formatBytes(s.done) });
    case "verify":
      return t("install.phase.verifying", { asset: s.asset ?? "" });
    case "extract":
      if (s.done == null) return t("install.phase.extracting");
      if (s.total != null && s.total > 0) return t("install.phase.extractingTotal", { done: s.done, total: s.total });
      return t("install.phase.extractingDone");
    case "replace":
      return t(s.replaceStoppingAdb ? "install.phase.replacingWithAdb" : "install.phase.replacing");
    case "done":
      return s.version ? t("install.phase.done", { version: s.version }) : t("install.phase.replacing");
    default:
      return null;
  }
}

// Whole seconds since the attempt began, never negative.
export function attemptSeconds(s: InstallView, now: number): number {
  if (s.attemptStartedAt == null) return 0;
  return Math.max(0, Math.floor((now - s.attemptStartedAt) / 1000));
}

export function channelLine(s: InstallView, now: number, t: Translate, display: DisplayError): string | null {
  if (s.error != null) return null;
  if (s.installing) {
    if (s.channel) return t("install.channelLine", { channel: channelName(s.channel, t) });
    if (s.attempt > 0) {
      return t("install.attempt", {
        index: s.attempt,
        total: s.attemptTotal,
        channel: channelName(s.attemptChannel, t),
        seconds: attemptSeconds(s, now),
      });
    }
    return t("install.preparing");
  }
  if (s.lastOutcome) {
    return t("install.channelLineVerdict", {
      channel: channelName(s.lastOutcome.channelView, t),
      verdict: t(s.lastOutcome.verified ? "install.verdict.verified" : "install.verdict.unverified"),
    });
  }
  return s.note ? display(s.note) : null;
}

export interface ProgressBlock {
  phase: string | null;
  channel: string | null;
  percent: number; // whole, 0 to 100
  canSwitch: boolean;
  canCancel: boolean;
}

// The block, or null when it is not shown. `channelCount` is the direct link plus the proxies.
export function progressBlock(
  s: InstallView,
  channelCount: number,
  now: number,
  t: Translate,
  display: DisplayError,
): ProgressBlock | null {
  const phase = phaseText(s, t);
  const channel = channelLine(s, now, t, display);
  if (!s.installing && !(phase && s.error == null) && channel == null) return null;
  return {
    phase,
    channel,
    percent: wholePercent(s.percent),
    canSwitch: s.installing && s.phase === "download" && channelCount > 1,
    canCancel: s.installing && (s.phase === "download" || s.phase === "verify"),
  };
}

export function wholePercent(percent: unknown): number {
  const value = typeof percent === "number" && Number.isFinite(percent) ? percent : 0;
  return Math.min(100, Math.max(0, Math.round(value)));
}

// Ticks once a second while an attempt runs, so the attempt line's seconds count up.
export function createAttemptClock(onTick: (now: number) => void, now: () => number = Date.now) {
  let timer: ReturnType<typeof setInterval> | undefined;
  function sync(running: boolean): void {
    if (running && timer === undefined) {
      timer = setInterval(() => onTick(now()), 1000);
    } else if (!running && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  }
  return { sync, stop: () => sync(false) };
}
