import { describe, expect, it, vi } from "vitest";
import type { UpdateInfo } from "../core/types";
import { textsIn } from "../testing/environmentTexts";
import { createUpdateCheck, updateResultLine, type UpdateCheckResult } from "./updateCheck";

const { t, display } = textsIn("en");
const info = (state: UpdateInfo["state"]): UpdateInfo => ({ latest: "5.1.0", bestFit: "5.0.1", installed: "5.0.1", state });

describe("update check result line", () => {
  it.each<[string, UpdateCheckResult, unknown, { text: string; tone: string } | null]>([
    ["idle", { kind: "idle" }, null, null],
    ["up to date", { kind: "answer", info: info("upToDate") }, null, { text: "Up to date: v5.1.0", tone: "success" }],
    [
      "available",
      { kind: "answer", info: info("updateAvailable") },
      null,
      { text: "v5.1.0 is available (installed: 5.0.1)", tone: "neutral" },
    ],
    [
      "installed newer",
      { kind: "answer", info: info("installedNewer") },
      null,
      { text: "The installed version is newer than the latest release", tone: "success" },
    ],
    [
      "not installed",
      { kind: "answer", info: info("notInstalled") },
      null,
      { text: "Latest release: v5.1.0; the installed version could not be read", tone: "neutral" },
    ],
    [
      "failed",
      { kind: "error", error: { code: "update.checkFailed", detail: "超时" } },
      null,
      { text: expect.stringMatching(/^Could not check for updates: .+超时$/), tone: "failure" },
    ],
    [
      "an install error over a result",
      { kind: "answer", info: info("upToDate") },
      "archive damaged",
      { text: "archive damaged", tone: "failure" },
    ],
  ])("%s", (_, result, installError, line) => {
    expect(updateResultLine(result, installError, t, display)).toEqual(line);
  });
});

describe("update check", () => {
  it("is refused while checking or installing and keeps a failure to itself", async () => {
    let installing = true;
    const checkUpdate = vi.fn<() => Promise<UpdateInfo>>().mockRejectedValue({ code: "update.checkFailed" });
    const checker = createUpdateCheck({ checkUpdate, isInstalling: () => installing });
    await checker.check();
    expect(checkUpdate).not.toHaveBeenCalled();
    installing = false;
    const first = checker.check();
    await checker.check();
    await first;
    expect(checkUpdate).toHaveBeenCalledTimes(1);
    expect(checker.state).toEqual({ checking: false, result: { kind: "error", error: { code: "update.checkFailed" } } });
  });
});
