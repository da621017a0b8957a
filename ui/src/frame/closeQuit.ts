// Closing the main window and quitting the program. A close either hides the window into the tray or
// quits; the quit runs once, and every later request (a second close, the tray's quit) joins that run.
import type { CloseRequest } from "../host";

export const QUIT_FLUSH_LIMIT_MS = 800;

export interface CloseQuitDeps {
  setTrayHidden(hidden: boolean): Promise<unknown>;
  markAppExiting(): Promise<unknown>;
  hideWindow(): Promise<unknown>;
  destroyWindow(): Promise<unknown>;
  closeWindow(): Promise<unknown>;
  // Saves pending configuration edits, waiting at most the limit.
  flush(limitMs?: number): Promise<void>;
  closeToTray(): boolean;
  trayReady(): boolean;
  quitting(): boolean;
  setQuitting(): void;
}

export interface CloseQuit {
  // The window's close-requested hook.
  onCloseRequested(request: CloseRequest): Promise<void>;
  quit(): Promise<void>;
  readonly nativeCloseRequested: boolean;
}

export type CloseDecision = "hide" | "quit";

export function decideClose(quitting: boolean, closeToTray: boolean, trayReady: boolean): CloseDecision {
  return !quitting && closeToTray && trayReady ? "hide" : "quit";
}

export function createCloseQuit(deps: CloseQuitDeps): CloseQuit {
  let handlingClose = false;
  let nativeCloseRequested = false;
  let quitRun: Promise<void> | null = null;

  async function runQuit(): Promise<void> {
    deps.setQuitting();
    try {
      await deps.markAppExiting();
    } catch (error) {
      console.error("标记应用退出中失败", error);
    }
    await deps.flush(QUIT_FLUSH_LIMIT_MS);
    try {
      await deps.destroyWindow();
    } catch (error) {
      console.error("销毁窗口失败，改为请求原生关闭", error);
      nativeCloseRequested = true;
      try {
        await deps.closeWindow();
      } catch (closeError) {
        console.error("关闭窗口失败", closeError);
      }
    }
  }

  function quit(): Promise<void> {
    quitRun ??= runQuit();
    return quitRun;
  }

  async function hideIntoTray(): Promise<boolean> {
    try {
      await deps.setTrayHidden(true);
      await deps.hideWindow();
      console.info("主窗口已收进托盘，投屏会话继续运行");
      return true;
    } catch (error) {
      console.error("收进托盘失败，改为退出", error);
      try {
        await deps.setTrayHidden(false);
      } catch (clearError) {
        console.error("清除托盘隐藏状态失败", clearError);
      }
      return false;
    }
  }

  async function onCloseRequested(request: CloseRequest): Promise<void> {
    if (nativeCloseRequested) return;
    request.preventDefault();
    if (handlingClose) return;
    handlingClose = true;
    try {
      await deps.flush();
      const decision = decideClose(deps.quitting(), deps.closeToTray(), deps.trayReady());
      if (decision === "hide" && (await hideIntoTray())) return;
      await quit();
    } finally {
      handlingClose = false;
    }
  }

  return {
    onCloseRequested,
    quit,
    get nativeCloseRequested() {
      return nativeCloseRequested;
    },
  };
}
