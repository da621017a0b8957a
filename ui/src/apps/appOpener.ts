// Opening an app from the panel, one at a time, in the device's mirror window or a new one.
import type { AppEntry, OpenAppMode, OpenAppRequest, OpenAppResult, SessionInfo, UserError, UserMessage } from "../core/types";
import type { TextKey } from "../texts/translate";

export interface AppOpenState {
  opening: { packageName: string; mode: OpenAppMode } | null;
  feedback: { key: TextKey; params: { name: string } } | null;
  notice: UserMessage | null;
  error: unknown;
}

export interface AppOpenerDeps {
  openApp(request: OpenAppRequest): Promise<OpenAppResult>;
  launchArgs(deviceId: string): string[];
  // Written at once: lastOpenedAt now and one more launch.
  recordOpen(deviceId: string, packageName: string): void;
  replaceSessions(sessions: SessionInfo[]): void;
  setDeviceWarning(deviceId: string, warning: UserError): void;
}

export function emptyOpenState(): AppOpenState {
  return { opening: null, feedback: null, notice: null, error: null };
}

export async function openApp(state: AppOpenState, deps: AppOpenerDeps, deviceId: string, app: AppEntry, mode: OpenAppMode): Promise<void> {
  if (state.opening) return;
  state.feedback = null;
  state.notice = null;
  state.error = null;
  state.opening = { packageName: app.package, mode };
  try {
    const result = await deps.openApp({ deviceId, packageName: app.package, mode, args: deps.launchArgs(deviceId) });
    deps.recordOpen(deviceId, app.package);
    if (Array.isArray(result.sessions)) deps.replaceSessions(result.sessions);
    if (result.warning) deps.setDeviceWarning(deviceId, result.warning);
    const key: TextKey =
      mode === "newWindow" ? "appList.feedback.newWindow" : result.startedWindow ? "appList.feedback.started" : "appList.feedback.current";
    state.feedback = { key, params: { name: app.name } };
    state.notice = result.notice ?? null;
  } catch (error) {
    state.error = error;
  } finally {
    state.opening = null;
  }
}
