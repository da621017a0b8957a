import { describe, expect, it } from "vitest";
import { emptyInstallState, type InstallState } from "./installState";
import { channelLine, phaseText, progressBlock, wholePercent } from "./installText";
import { textsIn } from "../testing/environmentTexts";

const en = textsIn("en");
const zh = textsIn("zh");
const ASSET = "scrcpy-linux-x86_64-v5.0.1.tar.gz";

const state = (overrides: Partial<InstallState>): InstallState => ({ ...emptyInstallState(), ...overrides });
const installing = (overrides: Partial<InstallState>) => state({ installing: true, ...overrides });

describe("phase text", () => {
  it.each<[string, Partial<InstallState>, string | null]>([
    ["idle", {}, null],
    ["download without an asset", { phase: "download", done: 10 }, null],
    ["download not yet counting", { phase: "download", asset: ASSET }, "Preparing the download…"],
    ["download without a total", { phase: "download", asset: ASSET, done: 2048, total: 0 }, "Downloading… 2.0 KB"],
    ["download with a total", { phase: "download", asset: ASSET, done: 1023, total: 2048 }, "Downloading… 1023 B / 2.0 KB"],
    ["verify", { phase: "verify", asset: ASSET }, `Verifying ${ASSET}…`],
    ["extract not yet counting", { phase: "extract" }, "Preparing to extract…"],
    ["extract without a total", { phase: "extract", done: 3, total: null }, "Extracting…"],
    ["extract with a total", { phase: "extract", done: 3, total: 9 }, "Extracting… 3 / 9 entries"],
    ["replace", { phase: "replace" }, "Replacing the environment…"],
    ["replace stopping adb", { phase: "replace", replaceStoppingAdb: true }, "Stopping adb and replacing the environment…"],
    ["done", { phase: "done", version: "3.3.4" }, "Installed scrcpy v3.3.4"],
    ["done without a version", { phase: "done", version: "" }, "Replacing the environment…"],
    ["an unknown phase", { phase: "unpack" as never }, null],
    ["an attempt without an asset", { installing: true, phase: "download", attempt: 2, done: 5 }, null],
    [
      "an attempt with the asset known",
      { installing: true, phase: "download", attempt: 2, asset: ASSET, done: 5 },
      "Downloading… 5 B",
    ],
    ["a pending confirmation over any phase", { phase: "verify", pendingConfirmation: {} as never }, "Waiting for your confirmation"],
  ])("%s", (_, overrides, text) => {
    expect(phaseText(state(overrides), en.t)).toBe(text);
  });

  it("reads in Chinese", () => {
    expect(phaseText(state({ phase: "extract", done: 3, total: 9 }), zh.t)).toBe("正在解压… 3 / 9 项");
  });
});

describe("channel line", () => {
  const note = { code: "install.fallbackToBestFit", params: { version: "5.0.1" } };
  const finished = {
    status: "done" as const,
    version: "5.0.1",
    asset: ASSET,
    channelUrl: "",
    verified: true,
    channelView: { kind: "proxy" as const, url: "https://m.example.org" },
    unverifiedReasonMessage: null,
    noteMessage: null,
  };
  it.each<[string, InstallState, string | null]>([
    ["idle", state({}), null],
    ["installing before any event", installing({}), "Looking for a download channel…"],
    ["installing on a known channel", installing({ channel: { kind: "official" } }), "Channel: Official"],
    [
      "an attempt without its channel",
      installing({ attempt: 1, attemptTotal: 1, attemptStartedAt: 0 }),
      "Trying channel 1 of 1:  (5 s)",
    ],
    ["an install error", installing({ error: "boom", channel: { kind: "official" } }), null],
    ["the note after the run", state({ note }), "Could not query the latest release; using best-fit v5.0.1"],
    [
      "the verdict over the note",
      state({ note, lastOutcome: finished }),
      "Downloaded through Mirror https://m.example.org, verified against the official checksum",
    ],
  ])("%s", (_, s, text) => {
    expect(channelLine(s, 5_900, en.t, en.display)).toBe(text);
  });

  it("counts an attempt from its start and never below zero", () => {
    const s = installing({ attempt: 2, attemptTotal: 3, attemptChannel: { kind: "official" }, attemptStartedAt: 10_000 });
    expect(channelLine(s, 9_000, zh.t, zh.display)).toBe("正在尝试第 2/3 个通道：官方直连（0 秒）");
    expect(channelLine(s, 12_999, zh.t, zh.display)).toBe("正在尝试第 2/3 个通道：官方直连（2 秒）");
  });
});

describe("progress block", () => {
  it.each<[string, InstallState, boolean]>([
    ["idle", state({}), false],
    ["installing", installing({}), true],
    ["a phase after the run", state({ phase: "done", version: "5.0.1" }), true],
    ["an error with no line", state({ phase: "done", version: "5.0.1", error: "x" }), false],
    ["a note alone", state({ note: { code: "install.unverified" } }), true],
  ])("%s: shown %s", (_, s, shown) => {
    expect(progressBlock(s, 3, 0, en.t, en.display) !== null).toBe(shown);
  });

  it.each([
    [-4, 0],
    [0.4, 0],
    [99.5, 100],
    [180, 100],
    [Number.NaN, 0],
    ["50", 0],
  ])("percent %s shows as %s", (percent, shown) => {
    expect(wholePercent(percent)).toBe(shown);
  });
});
