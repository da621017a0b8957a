// The automatic application-update check: when one is due, running it, and when to offer what it found.
// Plain timers and callbacks; the update store wires it to the page's stores.
import type { AppUpdateCheck, UpdatePrefs } from "../core/types";

export const RECHECK_INTERVAL_MS = 60_000;
export const START_DELAY_MS = 1_200;
export const DAY_MS = 86_400_000;

export function updatePeriodMs(frequency: unknown): number {
  if (frequency === "daily") return DAY_MS;
  if (frequency === "weekly") return 7 * DAY_MS;
  return 30 * DAY_MS;
}

// `checkedThisRun`: an application-update check has finished during this run of the page.
export function isUpdateDue(
  update: Partial<UpdatePrefs> | null | undefined,
  now: number,
  checkedThisRun: boolean,
): boolean {
  if (!update || update.autoCheck !== true) return false;
  if (update.frequency === "launch") return !checkedThisRun;
  const last = update.lastCheckedAt;
  if (typeof last !== "number" || !Number.isFinite(last)) return true;
  return now - last >= updatePeriodMs(update.frequency);
}

export function isOfferable(result: AppUpdateCheck): boolean {
  return result?.state === "updateAvailable" || result?.state === "ready";
}

export interface UpdateSchedulerDeps {
  now(): number;
  update(): Partial<UpdatePrefs> | null | undefined;
  checkedThisRun(): boolean;
  aboutOpen(): boolean;
  busy(): boolean;
  // The environment is known and not ready while the set-up guide has not been dismissed.
  environmentBlocks(): boolean;
  confirmationPending(): boolean;
  // The shared check: one call at a time.
  check(): Promise<AppUpdateCheck>;
  // Opens the about dialog on the answer.
  offer(result: AppUpdateCheck): void;
}

export interface UpdateScheduler {
  start(): void;
  stop(): void;
  configChanged(): void;
  aboutClosed(): void;
  tryDeferred(): void;
  readonly started: boolean;
  readonly deferred: AppUpdateCheck | null;
}

export function createUpdateScheduler(deps: UpdateSchedulerDeps): UpdateScheduler {
  let begun = false;
  let started = false;
  let stopped = false;
  let startTimer: ReturnType<typeof setTimeout> | null = null;
  let interval: ReturnType<typeof setInterval> | null = null;
  let deferred: AppUpdateCheck | null = null;

  const autoCheck = () => deps.update()?.autoCheck === true;
  const blocked = () => deps.environmentBlocks() || deps.confirmationPending();

  function rearm(): void {
    if (interval !== null) clearInterval(interval);
    interval = null;
    if (stopped) return;
    const update = deps.update();
    if (update?.autoCheck === true && update.frequency !== "launch") {
      interval = setInterval(checkIfDue, RECHECK_INTERVAL_MS);
    }
  }

  function checkIfDue(): void {
    if (!started || stopped) return;
    if (!isUpdateDue(deps.update(), deps.now(), deps.checkedThisRun())) return;
    if (deps.aboutOpen() || deps.busy()) return;
    deps.check().then(
      (result) => {
        if (!stopped && autoCheck() && isOfferable(result)) offer(result);
      },
      () => {
        // An automatic check that fails is left for the next one.
      },
    );
  }

  function offer(result: AppUpdateCheck): void {
    if (deps.aboutOpen()) return;
    if (blocked()) {
      deferred = result;
      return;
    }
    deferred = null;
    deps.offer(result);
  }

  function tryDeferred(): void {
    if (!deferred || stopped) return;
    if (!autoCheck()) {
      deferred = null;
      return;
    }
    if (deps.aboutOpen() || blocked()) return;
    const result = deferred;
    deferred = null;
    deps.offer(result);
  }

  return {
    start() {
      if (begun) return;
      begun = true;
      startTimer = setTimeout(() => {
        startTimer = null;
        started = true;
        rearm();
        checkIfDue();
      }, START_DELAY_MS);
    },
    stop() {
      stopped = true;
      if (startTimer !== null) clearTimeout(startTimer);
      if (interval !== null) clearInterval(interval);
      startTimer = null;
      interval = null;
    },
    configChanged() {
      rearm();
      checkIfDue();
      tryDeferred();
    },
    aboutClosed() {
      checkIfDue();
      tryDeferred();
    },
    tryDeferred,
    get started() {
      return started;
    },
    get deferred() {
      return deferred;
    },
  };
}
