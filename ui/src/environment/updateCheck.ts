// The runtime update check of the environment page: `check_update` and the line that tells its result.
import type { UpdateInfo } from "../core/types";
import type { Translate } from "../texts/translate";
import type { DisplayError } from "../texts/errorText";
import type { Tone } from "./display";

export type UpdateCheckResult = { kind: "idle" } | { kind: "answer"; info: UpdateInfo } | { kind: "error"; error: unknown };

export interface ResultLine {
  text: string;
  tone: Tone;
}

// The result line; an install error takes its place while there is one.
export function updateResultLine(
  result: UpdateCheckResult,
  installError: unknown,
  t: Translate,
  display: DisplayError,
): ResultLine | null {
  if (installError != null) return { text: display(installError), tone: "failure" };
  switch (result.kind) {
    case "idle":
      return null;
    case "error":
      return { text: t("environment.updateFailed", { reason: display(result.error) }), tone: "failure" };
    case "answer": {
      const { info } = result;
      switch (info.state) {
        case "upToDate":
          return { text: t("environment.updateUpToDate", { version: info.latest }), tone: "success" };
        case "updateAvailable":
          return {
            text: t("environment.updateAvailable", { latest: info.latest, installed: info.installed }),
            tone: "neutral",
          };
        case "installedNewer":
          return { text: t("environment.updateInstalledNewer"), tone: "success" };
        default:
          return { text: t("environment.updateNotInstalled", { latest: info.latest }), tone: "neutral" };
      }
    }
  }
}

export interface UpdateCheckState {
  checking: boolean;
  result: UpdateCheckResult;
}

export interface UpdateCheckOptions {
  checkUpdate: () => Promise<UpdateInfo>;
  isInstalling: () => boolean;
  state?: UpdateCheckState;
}

// A failed check is only its own result line: it never touches the install stores.
export function createUpdateCheck({
  checkUpdate,
  isInstalling,
  state = { checking: false, result: { kind: "idle" } },
}: UpdateCheckOptions) {
  async function check(): Promise<void> {
    if (state.checking || isInstalling()) return;
    state.checking = true;
    try {
      state.result = { kind: "answer", info: await checkUpdate() };
    } catch (error) {
      state.result = { kind: "error", error };
    } finally {
      state.checking = false;
    }
  }
  return { state, check };
}
