// The about dialog's behaviour: which view it opens in, the update check with its counter, the download
// with its progress, apply, channel switch, cancel and closing. The component only shows the state.
import type { Api } from "../core/api";
import type { AppUpdateCheck, AppUpdateProgress } from "../core/types";
import type { Unlisten } from "../host";
import { failedState, freshCheck, stateFromCheck, type UpdateState } from "./updateState";

// What the about dialog is opened for: nothing (the about view), a check at once, or a finished
// check's answer to show.
export type AboutRequest = { mode: "check" } | { mode: "result"; result: AppUpdateCheck };

export type AboutView = "about" | "update";

export interface DialogState {
  view: AboutView;
  update: UpdateState;
}

export type UpdateApi = Pick<
  Api,
  "startAppUpdate" | "cancelAppUpdate" | "switchAppUpdateChannel" | "applyAppUpdate" | "onAppUpdateProgress"
>;

export interface UpdateDialogOptions {
  api: UpdateApi;
  // The frame's shared check: one `check_app_update` at a time, recording when it ran.
  sharedCheck: () => Promise<AppUpdateCheck>;
  programVersion: () => string | null;
  setBusy: (busy: boolean) => void;
  // Clears the frame's open flag, which takes the dialog down.
  closeDialog: () => void;
  state?: DialogState;
}

export function createUpdateDialog(options: UpdateDialogOptions, request: AboutRequest | null) {
  const { api, sharedCheck, programVersion, setBusy, closeDialog } = options;
  const state: DialogState = options.state ?? { view: "about", update: freshCheck(null) };
  let checks = 0;
  let downloading = false;
  let applying = false;
  let destroyed = false;
  let unlisten: Unlisten | undefined;

  state.view = request ? "update" : "about";
  state.update = request?.mode === "result" ? stateFromCheck(request.result) : freshCheck(programVersion());

  function onProgress(progress: AppUpdateProgress): void {
    if (destroyed || state.update.kind !== "downloading") return;
    state.update = {
      ...state.update,
      percent: progress.percent,
      channel: progress.channelView ?? null,
      phase: progress.phase,
    };
  }

  async function check(): Promise<void> {
    const mine = ++checks;
    state.update = freshCheck(programVersion());
    try {
      const answer = await sharedCheck();
      if (destroyed || mine !== checks) return;
      state.update = stateFromCheck(answer);
    } catch (error) {
      if (destroyed || mine !== checks) return;
      state.update = failedState(state.update, error, "check");
    }
  }

  function showUpdateView(): Promise<void> {
    state.view = "update";
    return check();
  }

  // A cancel that must not be sent twice: the download mark goes with it.
  function cancelRunningDownload(): void {
    if (!downloading) return;
    downloading = false;
    api.cancelAppUpdate().catch(() => {});
  }

  async function download(): Promise<void> {
    if (downloading || destroyed) return;
    downloading = true;
    setBusy(true);
    state.update = { ...state.update, kind: "downloading", percent: 0, channel: null, phase: "download", failure: null };
    try {
      const outcome = await api.startAppUpdate();
      if (destroyed) return;
      downloading = false;
      if (outcome.status === "ready") {
        state.update = {
          ...state.update,
          kind: "ready",
          latest: outcome.version || state.update.latest,
          percent: 100,
          phase: "verify",
        };
      } else {
        closeDialog();
      }
    } catch (error) {
      if (!destroyed) state.update = failedState(state.update, error, "download");
    } finally {
      downloading = false;
      setBusy(false);
    }
  }

  async function apply(): Promise<void> {
    if (applying || destroyed) return;
    applying = true;
    setBusy(true);
    try {
      await api.applyAppUpdate();
    } catch (error) {
      if (!destroyed) state.update = failedState(state.update, error, "write");
    } finally {
      applying = false;
      setBusy(false);
    }
  }

  function retry(): Promise<void> {
    return state.update.failure === "download" ? download() : check();
  }

  function switchChannel(): void {
    api.switchAppUpdateChannel().catch(() => {});
  }

  // The close button, Escape, the backdrop and the cancel-download button.
  function close(): void {
    cancelRunningDownload();
    closeDialog();
  }

  // The dialog is taken down for whatever reason.
  function destroy(): void {
    if (destroyed) return;
    destroyed = true;
    unlisten?.();
    unlisten = undefined;
    cancelRunningDownload();
  }

  // Once built: the busy flag is cleared, progress is followed, and a "check" request checks at once.
  async function start(): Promise<void> {
    setBusy(false);
    try {
      const stop = await api.onAppUpdateProgress(onProgress);
      if (destroyed) stop();
      else unlisten = stop;
    } catch (error) {
      console.error("订阅应用更新进度失败", error);
    }
    if (request?.mode === "check" && !destroyed) await check();
  }

  const run = (action: "download" | "apply" | "cancelDownload" | "recheck" | "retry"): Promise<void> => {
    switch (action) {
      case "download":
        return download();
      case "apply":
        return apply();
      case "cancelDownload":
        close();
        return Promise.resolve();
      case "recheck":
        return check();
      case "retry":
        return retry();
    }
  };

  return { state, start, check, showUpdateView, download, apply, retry, switchChannel, close, destroy, run };
}

export type UpdateDialog = ReturnType<typeof createUpdateDialog>;
