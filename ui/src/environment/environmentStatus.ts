// The environment page's status line, the best-fit reason, the set-up guide's visibility and the
// contents of the unverified-download dialog.
import type { CompatStatus, EnvStatus, InstallOutcome, UserMessage } from "../core/types";
import type { TextKey, Translate } from "../texts/translate";
import { channelName } from "./channels";
import type { DisplayError } from "../texts/errorText";
import { joinNames } from "./display";
import type { KeyMessage } from "./flash";

export function statusLine(env: EnvStatus | null, compat: CompatStatus | null, t: Translate): string {
  if (!env) return t("environment.checking");
  if (env.ready) {
    return compat && compat.direction !== "unknown"
      ? t("environment.ready", { version: compat.installed })
      : t("environment.readyNoVersion");
  }
  return t("environment.notReady", { missing: joinNames(env.missing ?? [], t) });
}

// The "why" toggle: a ready runtime that is not the best fit.
export function reasonAvailable(env: EnvStatus | null, compat: CompatStatus | null): boolean {
  return env?.ready === true && compat !== null && compat.status !== "ok";
}

const DIRECTION_TEXTS: Partial<Record<CompatStatus["direction"], TextKey>> = {
  older: "environment.direction.older",
  newer: "environment.direction.newer",
  unknown: "environment.direction.unknown",
};

export interface ReasonBox {
  installed: string;
  bestFit: string;
  direction: string | null;
}

export function reasonBox(compat: CompatStatus, t: Translate): ReasonBox {
  const direction = DIRECTION_TEXTS[compat.direction];
  return {
    installed: t("environment.installedLabel", { installed: compat.installed }),
    bestFit: t("environment.bestFitLabel", { version: compat.bestFit }),
    direction: direction ? t(direction) : null,
  };
}

// Known, not ready, and not dismissed in this page run.
export function guideVisible(env: EnvStatus | null, dismissed: boolean): boolean {
  return env !== null && !env.ready && !dismissed;
}

export interface UnverifiedView {
  reason: string; // the reason's display text; "unverified.bodyAfter" follows it
  source: string;
  sourceTip: string; // the address the archive came from
  asset: string;
  dir: string;
  note: string | null;
}

export function unverifiedView(
  outcome: InstallOutcome,
  note: UserMessage | null,
  dir: string,
  t: Translate,
  display: DisplayError,
): UnverifiedView {
  return {
    reason: display(outcome.unverifiedReasonMessage ?? { code: "install.unverified" }),
    source: t("unverified.source", { channel: channelName(outcome.channelView, t) }),
    sourceTip: outcome.channelUrl,
    asset: outcome.asset,
    dir,
    note: note ? display(note) : outcome.noteMessage ? display(outcome.noteMessage) : null,
  };
}

export interface RecheckOptions {
  refreshEnvironment: () => Promise<unknown>;
  environment: () => EnvStatus | null;
  showFlash: (message: KeyMessage) => void;
  state?: { rechecking: boolean };
}

// "Check again": both environment stores asked anew, the result told by a flash message.
export function createRecheck({ refreshEnvironment, environment, showFlash, state = { rechecking: false } }: RecheckOptions) {
  async function recheck(): Promise<void> {
    if (state.rechecking) return;
    state.rechecking = true;
    try {
      await refreshEnvironment();
      const env = environment();
      if (env?.ready) showFlash({ key: "environment.rechecked", tone: "success" });
      else showFlash({ key: "environment.stillMissing", missing: env?.missing ?? [], tone: "failure" });
    } catch (error) {
      console.error("重新检测失败", error);
      showFlash({ key: "environment.recheckFailed", tone: "failure" });
    } finally {
      state.rechecking = false;
    }
  }
  return { state, recheck };
}
