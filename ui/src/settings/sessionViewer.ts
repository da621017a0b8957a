// The session output viewer: which session is shown, its output polled every 2 seconds, clear and
// disconnect, and the texts of the session list and the description line.
import type { SessionInfo } from "../core/types";
import type { Translate } from "../texts/translate";

export const POLL_MS = 2000;

// The sessions store's selected session while it is listed, else the first session, else none.
export function selectedSession(sessions: readonly SessionInfo[], selectedId: string | null): SessionInfo | null {
  return sessions.find((session) => session.id === selectedId) ?? sessions[0] ?? null;
}

export function sessionStatusText(session: SessionInfo, t: Translate): string {
  if (session.running) return t("settings.sessions.running", { pid: session.pid });
  return t("settings.sessions.ended", { code: typeof session.exitCode === "number" ? session.exitCode : "-" });
}

const pad = (value: number) => String(value).padStart(2, "0");

// A local time of day, hours:minutes:seconds.
export function timeOfDay(ms: number): string {
  const date = new Date(ms);
  if (!Number.isFinite(date.getTime())) return "";
  return `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

export function sessionDescription(session: SessionInfo, t: Translate): string {
  let win: string;
  if (session.arranged) {
    win = t(session.slotReused ? "settings.sessions.windowReused" : "settings.sessions.window", {
      x: session.windowX ?? "",
      y: session.windowY ?? "",
    });
  } else {
    win = t(session.arrangeSkip === "platform" ? "settings.sessions.arrangePlatform" : "settings.sessions.arrangeUser");
  }
  return t("settings.sessions.startedAt", { time: timeOfDay(session.startedAt), lines: session.logLines, win });
}

export function outputText(text: string, t: Translate): string {
  return text === "" ? t("settings.sessions.noOutput") : text;
}

// Whether a scrolled block shows its end, give or take a few pixels of rounding.
export function isAtEnd(scrollTop: number, clientHeight: number, scrollHeight: number, slack = 4): boolean {
  return scrollHeight - (scrollTop + clientHeight) <= slack;
}

export interface ViewerState {
  shownId: string | null; // the session whose output the text belongs to
  text: string;
  outputError: unknown; // null when there is none
  disconnectError: unknown;
}

export function emptyViewerState(): ViewerState {
  return { shownId: null, text: "", outputError: null, disconnectError: null };
}

export interface ViewerOptions {
  getSessionLog: (sessionId: string) => Promise<string>;
  clearSessionLog: (sessionId: string) => Promise<unknown>;
  // The sessions store's disconnect, which replaces the store with the answer.
  disconnectSession: (sessionId: string) => Promise<unknown>;
  sessions: () => readonly SessionInfo[];
  selectedId: () => string | null;
  select: (sessionId: string) => void;
  state?: ViewerState;
  pollMs?: number;
}

export function createSessionViewer(options: ViewerOptions) {
  const { getSessionLog, clearSessionLog, disconnectSession, sessions, selectedId, select } = options;
  const state = options.state ?? emptyViewerState();
  let clears = 0;
  let requests = 0;
  let applied = 0;
  let disposed = false;

  const selected = () => selectedSession(sessions(), selectedId());

  // Applied only while the session is still the one selected, no clear has started since the request,
  // and no later request has been applied already.
  async function load(sessionId: string): Promise<void> {
    const request = ++requests;
    const clearsAtRequest = clears;
    const current = () =>
      !disposed && selected()?.id === sessionId && clears === clearsAtRequest && request > applied;
    try {
      const text = await getSessionLog(sessionId);
      if (!current()) return;
      applied = request;
      state.text = typeof text === "string" ? text : "";
      state.outputError = null;
    } catch (error) {
      if (!current()) return;
      applied = request;
      state.outputError = error;
    }
  }

  // The store's list or selection changed: a newly shown session is asked for its output at once.
  function sync(): boolean {
    const id = selected()?.id ?? null;
    if (id === state.shownId) return false;
    state.shownId = id;
    state.text = "";
    state.outputError = null;
    if (id !== null) void load(id);
    return id !== null;
  }

  function refresh(): Promise<void> {
    if (sync()) return Promise.resolve();
    const id = selected()?.id;
    return id ? load(id) : Promise.resolve();
  }

  const timer = setInterval(() => void refresh(), options.pollMs ?? POLL_MS);

  async function clear(): Promise<void> {
    const id = selected()?.id;
    if (!id) return;
    clears += 1;
    try {
      await clearSessionLog(id);
      if (disposed || selected()?.id !== id) return;
      state.text = "";
      state.outputError = null;
    } catch (error) {
      if (disposed || selected()?.id !== id) return;
      state.outputError = error;
    }
  }

  function choose(sessionId: string): void {
    state.disconnectError = null;
    select(sessionId);
    sync();
  }

  async function disconnect(sessionId: string): Promise<void> {
    state.disconnectError = null;
    try {
      await disconnectSession(sessionId);
    } catch (error) {
      if (!disposed) state.disconnectError = error;
    }
  }

  function dispose(): void {
    disposed = true;
    clearInterval(timer);
  }

  sync();
  return { state, selected, sync, refresh, clear, choose, disconnect, dispose };
}

export type SessionViewer = ReturnType<typeof createSessionViewer>;
