// The program's own update: check, download progress and outcome.
import type { ChannelView } from "./environment";

export interface AppUpdateCheck {
  current: string;
  latest: string;
  // "ready": as "updateAvailable", and that version's package is already downloaded and verified.
  state: "updateAvailable" | "ready" | "upToDate" | "installedNewer";
}

// The "app-update-progress" event; a finished or canceled download is told by the answer instead.
export interface AppUpdateProgress {
  phase: "download" | "verify";
  percent: number;
  channelView: ChannelView | null;
}

export interface AppUpdateOutcome {
  status: "ready" | "canceled";
  version: string; // "" when canceled
}
