import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CompatStatus, EnvStatus } from "../core/types";
import { SAMPLE_RUNTIME_DIR as DIR, sampleEnvStatus as env, unverifiedInstallOutcome } from "../testing/defaultAnswers";
import {
  createRecheck,
  guideVisible,
  reasonAvailable,
  reasonBox,
  statusLine,
  unverifiedView,
} from "./environmentStatus";
import { createFlash, flashText, type KeyMessage } from "./flash";
import { textsIn } from "../testing/environmentTexts";

const en = textsIn("en");
const zh = textsIn("zh");

const compat = (overrides: Partial<CompatStatus> = {}): CompatStatus => ({
  bestFit: "5.0.1",
  installed: "5.0.1",
  status: "ok",
  direction: "equal",
  ...overrides,
});
const missingBoth = env({ ready: false, missing: ["scrcpy", "adb"] });

describe("status line", () => {
  it.each<[string, EnvStatus | null, CompatStatus | null, string, string]>([
    ["unknown", null, null, "Checking…", "正在检测…"],
    ["ready with a known version", env(), compat({ installed: "3.3.4", direction: "older" }), "Ready · scrcpy v3.3.4", ""],
    ["ready before the compatibility answered", env(), null, "Ready", ""],
    ["ready with an unreadable version", env(), compat({ installed: "unknown", direction: "unknown" }), "Ready", ""],
    ["missing both", missingBoth, compat(), "Not ready: scrcpy, adb missing", "scrcpy、adb"],
  ])("%s", (_, e, c, english, chinese) => {
    expect(statusLine(e, c, en.t)).toBe(english);
    if (chinese) expect(statusLine(e, c, zh.t)).toContain(chinese);
  });
});

describe("best-fit reason", () => {
  it.each<[string, EnvStatus | null, CompatStatus | null, boolean]>([
    ["best fit", env(), compat(), false],
    ["older", env(), compat({ status: "mismatch", direction: "older", installed: "3.3.4" }), true],
    ["not ready", missingBoth, compat({ status: "mismatch" }), false],
    ["compatibility unknown", env(), null, false],
  ])("%s: toggle %s", (_, e, c, shown) => {
    expect(reasonAvailable(e, c)).toBe(shown);
  });

  it.each<[CompatStatus["direction"], string | null]>([
    ["older", "The installed version is older than the best fit; download the best fit to update it."],
    ["newer", "The installed version is newer than the best fit; it should work, but it was not tested with Vantrel."],
    ["unknown", "The installed version could not be read."],
    ["equal", null],
  ])("direction %s", (direction, text) => {
    const box = reasonBox(compat({ status: "mismatch", direction, installed: "6.0" }), en.t);
    expect(box).toEqual({ installed: "Installed: 6.0", bestFit: "Best fit: 5.0.1", direction: text });
  });
});

describe("set-up guide", () => {
  it.each<[string, EnvStatus | null, boolean, boolean]>([
    ["unknown environment", null, false, false],
    ["ready", env(), false, false],
    ["missing, not dismissed", missingBoth, false, true],
    ["missing, dismissed", missingBoth, true, false],
  ])("%s", (_, e, dismissed, shown) => {
    expect(guideVisible(e, dismissed)).toBe(shown);
  });
});

describe("unverified dialog", () => {
  const pending = unverifiedInstallOutcome();

  it("tells the reason, the source with its address, the asset, the directory and the note", () => {
    expect(unverifiedView(pending, pending.noteMessage, DIR, en.t, en.display)).toEqual({
      reason: "This download could not be verified against the official release: 校验文件无法获取",
      source: "Source: Mirror https://mirror-one.example.org",
      sourceTip: pending.channelUrl,
      asset: pending.asset,
      dir: DIR,
      note: "Could not query the latest release; using best-fit v5.0.1",
    });
  });

  it("has no note line without a note", () => {
    const plain = { ...pending, noteMessage: null, unverifiedReasonMessage: null };
    const view = unverifiedView(plain, null, DIR, zh.t, zh.display);
    expect(view.note).toBeNull();
    expect(view.reason).toBe("本次下载未经官方校验");
  });
});

describe("recheck", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup(after: EnvStatus | null, failing = false) {
    const flash = createFlash<KeyMessage>();
    let current: EnvStatus | null = missingBoth;
    let calls = 0;
    const recheck = createRecheck({
      refreshEnvironment: async () => {
        calls += 1;
        if (failing) throw { code: "error.internal" };
        current = after;
      },
      environment: () => current,
      showFlash: flash.show,
    });
    return { flash, recheck, calls: () => calls };
  }

  it.each<[string, EnvStatus | null, boolean, string]>([
    ["now ready", env(), false, "The environment is ready"],
    ["still missing", env({ ready: false, missing: ["adb"] }), false, "Still missing: adb"],
    ["failed", null, true, "Could not check the environment"],
  ])("%s", async (_, after, failing, text) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { flash, recheck } = setup(after, failing);
    const running = recheck.recheck();
    expect(recheck.state.rechecking).toBe(true);
    await running;
    expect(recheck.state.rechecking).toBe(false);
    expect(flashText(flash.state.message!, en.t)).toBe(text);
    expect(errors.mock.calls.map((call) => call[0])).toEqual(failing ? ["重新检测失败"] : []);
    vi.advanceTimersByTime(2800);
    expect(flash.state.message).toBeNull();
    errors.mockRestore();
  });

  it("joins the missing names in the shown language", () => {
    expect(flashText({ key: "environment.stillMissing", missing: ["scrcpy", "adb"], tone: "failure" }, zh.t)).toContain(
      "scrcpy、adb",
    );
  });
});
