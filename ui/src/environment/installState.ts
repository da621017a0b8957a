// The state of a runtime install: its progress, the outcome waiting for a confirmation or last
// answered, the note and the error.
import type { ChannelView, InstallOutcome, InstallPhase, UserMessage } from "../core/types";

// What the install store holds of a runtime install, as the install texts read it.
export interface InstallState {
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

export function emptyInstallState(): InstallState {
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
