// The scrcpy runtime: its directory and version, the download channels and the install records.
import type { UserError, UserMessage } from "./errors";

export interface CompatStatus {
  bestFit: string; // the pinned version
  installed: string; // "unknown" when the version cannot be read
  status: "ok" | "mismatch";
  direction: "equal" | "newer" | "older" | "unknown";
}

export interface EnvStatus {
  dir: string; // the effective runtime directory
  dirHint: string; // the conventional location, "{OS}" and "{Version}" left in it
  ready: boolean;
  missing: string[]; // the runtime's program files not found in `dir` ("scrcpy", "adb")
  isCustom: boolean;
}

export interface ProxyList {
  direct: string; // the scrcpy project's releases page
  proxies: string[];
}

// A download channel as shown to the user; a mirror's login is never in `url`.
export type ChannelView = { kind: "official" } | { kind: "proxy"; url: string };

// The answer of `check_update`.
export interface UpdateInfo {
  latest: string;
  bestFit: string;
  installed: string;
  state: "upToDate" | "updateAvailable" | "installedNewer" | "notInstalled";
}

export type InstallMode = "bestFit" | "latest";
export type InstallPhase = "download" | "verify" | "extract" | "replace" | "done";

// The "scrcpy-install-progress" event; every key is present, absent values are null.
export interface InstallProgress {
  phase: InstallPhase;
  percent: number; // 0 to 100
  attempt: number; // 1-based channel number in an attempt event, else 0
  attemptTotal: number; // channels in this loop in an attempt event, else 0
  asset: string | null;
  done: number | null; // bytes received, or archive entries handled
  total: number | null;
  version: string | null;
  channelView: ChannelView | null;
  attemptChannelView: ChannelView | null;
  replaceStoppingAdb: boolean | null;
}

// The answer of `start_scrcpy_install` and `confirm_scrcpy_install`; the texts are "" when canceled.
export interface InstallOutcome {
  status: "done" | "needsConfirmation" | "canceled";
  version: string;
  asset: string;
  channelUrl: string;
  verified: boolean;
  channelView: ChannelView | null;
  unverifiedReasonMessage: UserError | null;
  noteMessage: UserMessage | null;
}
