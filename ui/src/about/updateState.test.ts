import { describe, expect, it } from "vitest";
import type { AppUpdateCheck } from "../core/types";
import { textsIn } from "../testing/environmentTexts";
import {
  downloadLines,
  failureKind,
  freshCheck,
  restartHint,
  stateFromCheck,
  switchOffered,
  updateAction,
  updateDescription,
  updateTitle,
  versionLines,
  type UpdateState,
} from "./updateState";

const { t } = textsIn("en");

const checked = (state: AppUpdateCheck["state"]) => stateFromCheck({ current: "2.7.0", latest: "2.8.0", state });
const failed = (failure: UpdateState["failure"]): UpdateState => ({ ...freshCheck("2.7.0"), kind: "failed", failure });
const downloading = (overrides: Partial<UpdateState> = {}): UpdateState => ({
  ...checked("updateAvailable"),
  kind: "downloading",
  ...overrides,
});

describe("state from a check", () => {
  it.each<[AppUpdateCheck["state"], string]>([
    ["updateAvailable", "available"],
    ["ready", "ready"],
    ["installedNewer", "installedNewer"],
    ["upToDate", "upToDate"],
    ["somethingNew" as never, "upToDate"],
  ])("%s is %s", (state, kind) => {
    expect(checked(state)).toEqual({
      kind,
      current: "2.7.0",
      latest: "2.8.0",
      percent: 0,
      channel: null,
      phase: "download",
      failure: null,
    });
  });

  it("starts a fresh check from the program version, empty while unread", () => {
    expect(freshCheck("2.7.0")).toMatchObject({ kind: "checking", current: "2.7.0", latest: "" });
    expect(freshCheck(null).current).toBe("");
  });
});

describe("failure kind", () => {
  it.each<[unknown, "check" | "download" | "write", string]>([
    [{ kind: "noAsset", message: "没有适合本平台的安装包" }, "check", "noAsset"],
    [{ kind: "write", message: "x" }, "download", "write"],
    [{ kind: "disk", message: "x" }, "write", "write"],
    ["plain text", "check", "check"],
    [null, "download", "download"],
    [{ code: "error.internal" }, "write", "write"],
  ])("%j while %s is %s", (error, fallback, kind) => {
    expect(failureKind(error, fallback)).toBe(kind);
  });
});

describe("update view texts", () => {
  it.each<[string, UpdateState, string, string]>([
    ["checking", freshCheck("2.7.0"), "Checking for updates…", "Looking up the latest release of Vantrel."],
    ["up to date", { ...checked("upToDate"), latest: "2.7.0" }, "You're up to date", "Vantrel v2.7.0 is the latest version."],
    [
      "installed newer",
      checked("installedNewer"),
      "Newer than the latest release",
      "You are running v2.7.0; the latest release is v2.8.0.",
    ],
    ["available", checked("updateAvailable"), "Vantrel v2.8.0 is available", expect.stringMatching(/^Download the update/)],
    ["downloading", downloading(), "Downloading v2.8.0", expect.stringMatching(/SHA-256/)],
    ["ready", checked("ready"), "Ready to update", "Restart Vantrel to finish the update."],
    ["failed check", failed("check"), "Could not check for updates", expect.stringMatching(/^The release information/)],
    ["failed download", failed("download"), "Download failed", expect.stringMatching(/^The update could not/)],
    ["no asset", failed("noAsset"), "No package for this system", expect.stringMatching(/^The latest release has no/)],
    ["write", failed("write"), "Cannot update in place", expect.stringMatching(/^Vantrel cannot write/)],
  ])("%s", (_, state, title, description) => {
    expect(updateTitle(state, t)).toBe(title);
    expect(updateDescription(state, t)).toEqual(description);
  });
});

describe("versions", () => {
  it.each<[string, UpdateState, string | null, { current: string; latest: string } | null]>([
    ["checking", freshCheck("2.7.0"), "2.7.0", { current: "Current version: 2.7.0", latest: "Latest version: Checking…" }],
    ["checking before the version is read", freshCheck(null), null, { current: "Current version: —", latest: "Latest version: Checking…" }],
    ["available", checked("updateAvailable"), "2.7.0", { current: "Current version: 2.7.0", latest: "Latest version: 2.8.0" }],
    [
      "an answer without a latest version",
      { ...checked("upToDate"), latest: "" },
      "2.7.0",
      { current: "Current version: 2.7.0", latest: "Latest version: —" },
    ],
    ["failed", failed("check"), "2.7.0", null],
  ])("%s", (_, state, program, lines) => {
    expect(versionLines(state, program, t)).toEqual(lines);
  });
});

describe("download lines and channel switch", () => {
  it.each<[string, UpdateState, { status: string; channel: string } | null]>([
    ["not downloading", checked("updateAvailable"), null],
    ["connecting", downloading(), { status: "Downloading…", channel: "Channel: connecting…" }],
    [
      "on a mirror",
      downloading({ channel: { kind: "proxy", url: "https://m.example.org" } }),
      { status: "Downloading…", channel: "Channel: Mirror https://m.example.org" },
    ],
    ["verifying", downloading({ phase: "verify", channel: { kind: "official" } }), { status: "Verifying the package…", channel: "Channel: Official" }],
  ])("%s", (_, state, lines) => {
    expect(downloadLines(state, t)).toEqual(lines);
  });

  it.each<[string, UpdateState, number, boolean]>([
    ["downloading with a proxy", downloading(), 2, true],
    ["downloading without a proxy", downloading(), 1, false],
    ["verifying", downloading({ phase: "verify" }), 3, false],
    ["available", checked("updateAvailable"), 3, false],
  ])("switch offered %s: %s", (_, state, channels, offered) => {
    expect(switchOffered(state, channels)).toBe(offered);
  });
});

describe("actions", () => {
  it.each<[string, UpdateState, unknown]>([
    ["available", checked("updateAvailable"), { action: "download", label: "about.update.apply", primary: true, disabled: false }],
    ["ready", checked("ready"), { action: "apply", label: "about.update.restartApply", primary: true, disabled: false }],
    ["downloading", downloading(), { action: "cancelDownload", label: "about.update.cancelDownload", primary: false, disabled: false }],
    ["checking", freshCheck(""), { action: "recheck", label: "about.update.recheck", primary: false, disabled: true }],
    ["up to date", checked("upToDate"), { action: "recheck", label: "about.update.recheck", primary: false, disabled: false }],
    ["installed newer", checked("installedNewer"), { action: "recheck", label: "about.update.recheck", primary: false, disabled: false }],
    ["failed check", failed("check"), { action: "retry", label: "about.update.retry", primary: true, disabled: false }],
    ["failed download", failed("download"), { action: "retry", label: "about.update.retry", primary: true, disabled: false }],
    ["write failure", failed("write"), null],
  ])("%s", (_, state, button) => {
    expect(updateAction(state)).toEqual(button);
  });
});

describe("restart hint", () => {
  it.each<[string, UpdateState, number, string | null]>([
    ["ready, nothing connected", checked("ready"), 0, null],
    ["ready, one device", checked("ready"), 1, "1 device is connected; restarting ends its session."],
    ["ready, two devices", checked("ready"), 2, "2 devices are connected; restarting ends their sessions."],
    ["available, two devices", checked("updateAvailable"), 2, null],
  ])("%s", (_, state, connected, hint) => {
    expect(restartHint(state, connected, t)).toBe(hint);
  });
});
