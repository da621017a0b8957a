// A runtime install, shared by the environment page, the set-up guide and the unverified-download
// dialog: starting, following, confirming, declining, switching and cancelling it, and its state for
// the whole run of the page.
import { defineStore } from "pinia";
import { computed, reactive, toRefs, watch } from "vue";
import { useApi } from "../core/useApi";
import type { InstallMode, InstallOutcome, InstallProgress } from "../core/types";
import { emptyInstallState } from "./installState";
import { useEnvironmentStore } from "./environmentStore";

export const useInstallStore = defineStore("install", () => {
  const api = useApi();
  const environment = useEnvironmentStore();
  const state = reactive(emptyInstallState());
  const confirmationPending = computed(() => state.pendingConfirmation !== null);
  let subscribed = false;

  // Everything the progress block shows of a run; the note, the error, the pending confirmation and
  // the installing flag stay.
  function resetProgress(): void {
    state.phase = "";
    state.percent = 0;
    state.asset = null;
    state.done = null;
    state.total = null;
    state.version = null;
    state.replaceStoppingAdb = false;
    state.channel = null;
    state.attempt = 0;
    state.attemptTotal = 0;
    state.attemptChannel = null;
    state.attemptStartedAt = null;
    state.lastOutcome = null;
  }

  function reset(): void {
    resetProgress();
    state.installing = false;
    state.pendingConfirmation = null;
    state.note = null;
    state.error = null;
  }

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
    if (!state.installing) return;
    state.phase = progress.phase;
    state.percent = progress.percent;
    state.asset = progress.asset;
    state.done = progress.done;
    state.total = progress.total;
    state.version = progress.version;
    state.replaceStoppingAdb = progress.replaceStoppingAdb === true;
    if (progress.channelView) state.channel = progress.channelView;
    if (progress.attempt > 0) {
      state.channel = null;
      state.attempt = progress.attempt;
      state.attemptTotal = progress.attemptTotal;
      state.attemptChannel = progress.attemptChannelView;
      state.attemptStartedAt = Date.now();
    }
  }

  function finish(outcome: InstallOutcome): void {
    state.lastOutcome = outcome;
    state.phase = "done";
    state.version = outcome.version;
    state.percent = 100;
    environment.refresh().catch((error) => console.error("检测运行环境失败", error));
  }

  async function start(mode: InstallMode): Promise<void> {
    if (state.installing) return;
    await subscribe();
    reset();
    state.installing = true;
    try {
      const outcome = await api.startScrcpyInstall(mode);
      if (outcome.status === "canceled") {
        reset();
      } else {
        state.channel = outcome.channelView;
        state.note = outcome.noteMessage;
        if (outcome.status === "needsConfirmation") state.pendingConfirmation = outcome;
        else finish(outcome);
      }
    } catch (error) {
      resetProgress();
      state.error = error;
    } finally {
      state.installing = false;
    }
  }

  async function confirm(): Promise<void> {
    const pending = state.pendingConfirmation;
    state.pendingConfirmation = null;
    if (!pending) return;
    state.installing = true;
    try {
      const outcome = await api.confirmScrcpyInstall();
      state.note = outcome.noteMessage;
      finish(outcome);
    } catch (error) {
      resetProgress();
      state.error = error;
    } finally {
      state.installing = false;
    }
  }

  async function decline(): Promise<void> {
    reset();
    try {
      await api.cancelScrcpyInstall();
    } catch (error) {
      state.error = error;
    }
  }

  async function switchChannel(): Promise<void> {
    try {
      await api.switchScrcpyChannel();
    } catch (error) {
      state.error = error;
    }
  }

  async function cancel(): Promise<void> {
    try {
      await api.cancelScrcpyInstall();
    } catch (error) {
      state.error = error;
    }
  }

  // The environment turned from not ready to ready: whatever failed before no longer stands.
  function environmentChanged(wasReady: boolean | undefined, ready: boolean | undefined): void {
    if (wasReady !== true && ready === true) state.error = null;
  }

  watch(
    () => environment.env?.ready,
    (ready, wasReady) => environmentChanged(wasReady, ready),
  );

  return {
    ...toRefs(state),
    confirmationPending,
    resetProgress,
    reset,
    start,
    applyProgress,
    confirm,
    decline,
    switchChannel,
    cancel,
    environmentChanged,
  };
});
