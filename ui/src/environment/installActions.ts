// Starting, following, confirming, declining, switching and cancelling a runtime install, over the
// frame's install store. One set of actions serves the environment page and the set-up guide.
import type { Api } from "../core/api";
import type { ChannelView, InstallMode, InstallOutcome, InstallPhase, InstallProgress, UserMessage } from "../core/types";

// The install store's state as these actions read and write it.
export interface InstallStore {
  installing: boolean;
  phase: InstallPhase | (string & {}) | ""; // "" while idle
  percent: number;
  asset: string | null;
  done: number | null; // bytes while downloading, entries while extracting
  total: number | null;
  version: string | null;
  replaceStoppingAdb: boolean;
  channel: ChannelView | null;
  attempt: number;
  attemptTotal: number;
  attemptChannel: ChannelView | null;
  attemptStartedAt: number | null;
  pendingConfirmation: InstallOutcome | null;
  lastOutcome: InstallOutcome | null;
  note: UserMessage | null;
  error: unknown; // null when there is none
}

export function emptyInstallStore(): InstallStore {
  return {
    installing: false,
    phase: "",
    percent: 0,
    asset: null,
    done: null,
    total: null,
    version: null,
    replaceStoppingAdb: false,
    channel: null,
    attempt: 0,
    attemptTotal: 0,
    attemptChannel: null,
    attemptStartedAt: null,
    pendingConfirmation: null,
    lastOutcome: null,
    note: null,
    error: null,
  };
}

// Everything the progress block shows of a run; the note, the error, the pending confirmation and the
// installing flag stay.
export function resetProgress(store: InstallStore): void {
  store.phase = "";
  store.percent = 0;
  store.asset = null;
  store.done = null;
  store.total = null;
  store.version = null;
  store.replaceStoppingAdb = false;
  store.channel = null;
  store.attempt = 0;
  store.attemptTotal = 0;
  store.attemptChannel = null;
  store.attemptStartedAt = null;
  store.lastOutcome = null;
}

export function resetInstall(store: InstallStore): void {
  resetProgress(store);
  store.installing = false;
  store.pendingConfirmation = null;
  store.note = null;
  store.error = null;
}

export type InstallApi = Pick<
  Api,
  "startScrcpyInstall" | "confirmScrcpyInstall" | "cancelScrcpyInstall" | "switchScrcpyChannel" | "onInstallProgress"
>;

export interface InstallActionsOptions {
  api: InstallApi;
  store: InstallStore;
  // Asks the environment and the compatibility again (the frame's environment refresh).
  refreshEnvironment: () => Promise<unknown>;
  now?: () => number;
}

export function createInstallActions({ api, store, refreshEnvironment, now = Date.now }: InstallActionsOptions) {
  let subscribed = false;

  // Once per page run, at the first start; a failed subscription leaves the page without live progress.
  async function subscribe(): Promise<void> {
    if (subscribed) return;
    subscribed = true;
    try {
      await api.onInstallProgress(applyProgress);
    } catch (error) {
      console.error("订阅运行环境下载进度失败", error);
    }
  }

  function applyProgress(progress: InstallProgress): void {
    // Events of a run that has already answered (finished, canceled, failed) would bring back a block
    // that the answer emptied.
    if (!store.installing) return;
    store.phase = progress.phase;
    store.percent = progress.percent;
    store.asset = progress.asset;
    store.done = progress.done;
    store.total = progress.total;
    store.version = progress.version;
    store.replaceStoppingAdb = progress.replaceStoppingAdb === true;
    if (progress.channelView) store.channel = progress.channelView;
    if (progress.attempt > 0) {
      store.channel = null;
      store.attempt = progress.attempt;
      store.attemptTotal = progress.attemptTotal;
      store.attemptChannel = progress.attemptChannelView;
      store.attemptStartedAt = now();
    }
  }

  function finish(outcome: InstallOutcome): void {
    store.lastOutcome = outcome;
    store.phase = "done";
    store.version = outcome.version;
    store.percent = 100;
    refreshEnvironment().catch((error) => console.error("检测运行环境失败", error));
  }

  async function start(mode: InstallMode): Promise<void> {
    if (store.installing) return;
    await subscribe();
    resetInstall(store);
    store.installing = true;
    try {
      const outcome = await api.startScrcpyInstall(mode);
      if (outcome.status === "canceled") {
        resetInstall(store);
      } else {
        store.channel = outcome.channelView;
        store.note = outcome.noteMessage;
        if (outcome.status === "needsConfirmation") store.pendingConfirmation = outcome;
        else finish(outcome);
      }
    } catch (error) {
      resetProgress(store);
      store.error = error;
    } finally {
      store.installing = false;
    }
  }

  async function confirm(): Promise<void> {
    const pending = store.pendingConfirmation;
    store.pendingConfirmation = null;
    if (!pending) return;
    store.installing = true;
    try {
      const outcome = await api.confirmScrcpyInstall();
      store.note = outcome.noteMessage;
      finish(outcome);
    } catch (error) {
      resetProgress(store);
      store.error = error;
    } finally {
      store.installing = false;
    }
  }

  async function decline(): Promise<void> {
    resetInstall(store);
    try {
      await api.cancelScrcpyInstall();
    } catch (error) {
      store.error = error;
    }
  }

  async function switchChannel(): Promise<void> {
    try {
      await api.switchScrcpyChannel();
    } catch (error) {
      store.error = error;
    }
  }

  async function cancel(): Promise<void> {
    try {
      await api.cancelScrcpyInstall();
    } catch (error) {
      store.error = error;
    }
  }

  // The environment turned from not ready to ready: whatever failed before no longer stands.
  function environmentChanged(wasReady: boolean | undefined, ready: boolean | undefined): void {
    if (wasReady !== true && ready === true) store.error = null;
  }

  return { start, applyProgress, confirm, decline, switchChannel, cancel, environmentChanged };
}

export type InstallActions = ReturnType<typeof createInstallActions>;
