// Mirroring sessions, the session-starting commands and the device apps.
import type { UserError, UserMessage } from "./errors";

// Why a session's window was not placed automatically.
export type ArrangeSkip = "user" | "platform";

export interface SessionInfo {
  id: string;
  deviceId: string;
  alias: string;
  connectionId: string;
  pid: number;
  startedAt: number; // milliseconds since 1970
  command: string;
  arranged: boolean;
  arrangeSkip: ArrangeSkip | null;
  slot: number | null;
  windowX: number | null;
  windowY: number | null;
  slotReused: boolean;
  running: boolean;
  exitCode: number | null;
  logLines: number;
}

// `args` is the scrcpy argument list the interface built for the device, one element per argument.
export interface ConnectRequest {
  deviceId: string;
  args: string[];
}

export interface ConnectOutcome {
  deviceId: string;
  alias: string;
  ok: boolean;
  error: UserError | null;
  warning: UserError | null;
}

export interface ConnectResult {
  outcomes: ConnectOutcome[];
  sessions: SessionInfo[]; // the whole list after the call
  degraded: boolean; // window slots had to be reused
  warning: UserError | null;
}

export interface AppEntry {
  name: string;
  package: string;
  system: boolean;
}

export type OpenAppMode = "currentWindow" | "newWindow";

export interface OpenAppRequest {
  deviceId: string;
  packageName: string;
  mode: OpenAppMode;
  args: string[];
}

export interface OpenAppResult {
  startedWindow: boolean;
  sessions: SessionInfo[];
  warning: UserError | null;
  notice: UserMessage | null;
}
