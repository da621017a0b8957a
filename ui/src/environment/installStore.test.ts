import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  SAMPLE_ASSET as ASSET,
  canceledInstallOutcome,
  sampleInstallOutcome as outcome,
  sampleInstallProgress as progress,
  unverifiedInstallOutcome,
} from "../testing/defaultAnswers";
import { fail, ok, type FakeHost } from "../testing/fakeHost";
import { createTestFrame } from "../testing/frame";
import { emptyInstallState, type InstallState } from "./installState";
import { useInstallStore } from "./installStore";
import { attemptRunning, channelLine, createAttemptClock, phaseText, progressBlock } from "./installText";
import { textsIn } from "../testing/environmentTexts";

const { t, display } = textsIn("en");

const CANCELED = canceledInstallOutcome();
const UNVERIFIED = unverifiedInstallOutcome();

let host: FakeHost;
let store: ReturnType<typeof useInstallStore>;
let clock: number;
// How often the environment was asked again.
const refreshes = () => host.argsOf("get_env_status").length;

function setup() {
  host = createTestFrame({ answers: { cancel_scrcpy_install: ok(null), switch_scrcpy_channel: ok(null) } }).host;
  store = useInstallStore();
  clock = Date.now();
  return store;
}

// The store's state without its actions.
function stateOf(installStore: InstallState): InstallState {
  return Object.fromEntries(Object.keys(emptyInstallState()).map((key) => [key, installStore[key as keyof InstallState]])) as unknown as InstallState;
}

const line = () => channelLine(store, clock, t, display);
const block = (channels = 3) => progressBlock(store, channels, clock, t, display);

describe("starting an install", () => {
  it("subscribes to the progress once per page run, resets the stores and sends the mode", async () => {
    const actions = setup();
    host.answer("start_scrcpy_install", ok(outcome()));
    store.error = "old failure";
    store.note = { code: "install.unverified" };
    await actions.start("latest");
    await actions.start("bestFit");
    expect(host.listenerCount("scrcpy-install-progress")).toBe(1);
    expect(host.argsOf("start_scrcpy_install")).toEqual([{ mode: "latest" }, { mode: "bestFit" }]);
    expect(store.error).toBeNull();
  });

  it("follows the progress events and ends on the finished outcome with the environment asked again", async () => {
    const actions = setup();
    host.hold("start_scrcpy_install");
    const running = actions.start("bestFit");
    await vi.waitFor(() => expect(host.held()).toHaveLength(1));
    expect(store.installing).toBe(true);
    expect(line()).toBe("Looking for a download channel…");
    expect(block()).toMatchObject({ phase: null, canSwitch: false, canCancel: false });

    host.emit("scrcpy-install-progress", progress({ asset: ASSET, channelView: { kind: "official" } }));
    expect(phaseText(store, t)).toBe("Preparing the download…");
    expect(line()).toBe("Channel: Official");
    host.emit("scrcpy-install-progress", progress({ asset: ASSET, percent: 41.6, done: 5_000_000, total: 12_897_484 }));
    expect(block()).toEqual({
      phase: "Downloading… 4.8 MB / 12.3 MB",
      channel: "Channel: Official",
      percent: 42,
      canSwitch: true,
      canCancel: true,
    });
    host.emit("scrcpy-install-progress", progress({ phase: "verify", asset: ASSET, percent: 100 }));
    expect(block()).toMatchObject({ phase: `Verifying ${ASSET}…`, canSwitch: false, canCancel: true });
    host.emit("scrcpy-install-progress", progress({ phase: "extract", asset: ASSET, done: 12, total: 40 }));
    expect(block()).toMatchObject({ phase: "Extracting… 12 / 40 entries", canCancel: false });
    host.emit("scrcpy-install-progress", progress({ phase: "replace", asset: ASSET, replaceStoppingAdb: true }));
    expect(phaseText(store, t)).toBe("Stopping adb and replacing the environment…");

    host.release(0, ok(outcome()));
    await running;
    expect(store).toMatchObject({ installing: false, phase: "done", version: "5.0.1", percent: 100 });
    expect(phaseText(store, t)).toBe("Installed scrcpy v5.0.1");
    expect(line()).toBe("Downloaded through Official, verified against the official checksum");
    expect(refreshes()).toBe(1);
  });

  it("leaves the block empty when the user's cancel makes the install answer canceled", async () => {
    const actions = setup();
    host.hold("start_scrcpy_install");
    const running = actions.start("bestFit");
    await vi.waitFor(() => expect(host.held()).toHaveLength(1));
    host.emit("scrcpy-install-progress", progress({ asset: ASSET, done: 1024, total: 4096, channelView: { kind: "official" } }));
    await actions.cancel();
    expect(host.argsOf("cancel_scrcpy_install")).toHaveLength(1);
    host.release(0, ok(CANCELED));
    await running;
    // A late event of the canceled run does not bring the block back.
    host.emit("scrcpy-install-progress", progress({ asset: ASSET, done: 2048, total: 4096 }));
    expect(block()).toBeNull();
    expect(stateOf(store)).toEqual(emptyInstallState());
    expect(refreshes()).toBe(0);
  });

  it("shows a failure in place of the channel line, keeps the note and stops installing", async () => {
    const actions = setup();
    const failure = { code: "install.failed", detail: "所有下载通道均失败" };
    host.answer("start_scrcpy_install", fail(failure));
    await actions.start("latest");
    expect(store.installing).toBe(false);
    expect(store.error).toEqual(failure);
    expect(line()).toBeNull();
    expect(block()).toBeNull();
  });

  it("refuses a second start while one runs", async () => {
    const actions = setup();
    host.hold("start_scrcpy_install");
    const first = actions.start("bestFit");
    await vi.waitFor(() => expect(host.held()).toHaveLength(1));
    await actions.start("latest");
    expect(host.argsOf("start_scrcpy_install")).toEqual([{ mode: "bestFit" }]);
    host.release(0, ok(outcome()));
    await first;
  });
});

describe("the attempt clock", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("counts the seconds of an attempt every second until an event names the channel", async () => {
    const actions = setup();
    host.hold("start_scrcpy_install");
    const running = actions.start("bestFit");
    await vi.waitFor(() => expect(host.held()).toHaveLength(1));
    const proxy = { kind: "proxy" as const, url: "https://mirror-one.example.org" };
    // The attempt starts now, as the page's clock sees it (waiting advanced the fake time).
    clock = Date.now();
    host.emit("scrcpy-install-progress", progress({ channelView: { kind: "official" }, asset: ASSET, done: 0 }));
    host.emit("scrcpy-install-progress", progress({ attempt: 2, attemptTotal: 3, attemptChannelView: proxy }));
    expect(store.channel).toBeNull();
    expect(phaseText(store, t)).toBeNull();
    const shown: string[] = [];
    const ticker = createAttemptClock((now) => shown.push(channelLine(store, now, t, display) ?? ""), () => clock);
    ticker.sync(attemptRunning(store));
    for (let second = 0; second < 3; second += 1) {
      clock += 1000;
      vi.advanceTimersByTime(1000);
    }
    expect(shown).toEqual([1, 2, 3].map((s) => `Trying channel 2 of 3: Mirror https://mirror-one.example.org (${s} s)`));

    host.emit("scrcpy-install-progress", progress({ asset: ASSET, done: 512, channelView: proxy }));
    ticker.sync(attemptRunning(store));
    vi.advanceTimersByTime(5000);
    expect(shown).toHaveLength(3);
    expect(line()).toBe("Channel: Mirror https://mirror-one.example.org");
    expect(phaseText(store, t)).toBe("Downloading… 512 B");
    host.release(0, ok(outcome()));
    await running;
  });
});

describe("the unverified download", () => {
  it("shows the fallback note while the confirmation waits and the verdict once confirmed", async () => {
    const actions = setup();
    host.answer("start_scrcpy_install", ok(UNVERIFIED));
    await actions.start("latest");
    expect(store.installing).toBe(false);
    expect(store.pendingConfirmation).toEqual(UNVERIFIED);
    expect(phaseText(store, t)).toBe("Waiting for your confirmation");
    expect(line()).toBe("Could not query the latest release; using best-fit v5.0.1");
    expect(refreshes()).toBe(0);

    host.answer("confirm_scrcpy_install", ok({ ...UNVERIFIED, status: "done" }));
    await actions.confirm();
    expect(store.pendingConfirmation).toBeNull();
    expect(line()).toBe("Downloaded through Mirror https://mirror-one.example.org, not verified");
    expect(phaseText(store, t)).toBe("Installed scrcpy v5.0.1");
    expect(refreshes()).toBe(1);
  });

  it("confirms only what is pending", async () => {
    const actions = setup();
    await actions.confirm();
    expect(host.argsOf("confirm_scrcpy_install")).toEqual([]);
  });

  it("shows a failed confirmation as the install error", async () => {
    const actions = setup();
    host.answer("start_scrcpy_install", ok(UNVERIFIED));
    await actions.start("latest");
    const failure = { code: "install.confirmFailed", detail: "没有待确认的安装，请重新发起下载" };
    host.answer("confirm_scrcpy_install", fail(failure));
    await actions.confirm();
    expect(store).toMatchObject({ installing: false, pendingConfirmation: null, error: failure, phase: "" });
    expect(block()).toBeNull();
  });

  it("declining empties every store and drops the download in the core", async () => {
    const actions = setup();
    host.answer("start_scrcpy_install", ok(UNVERIFIED));
    await actions.start("latest");
    await actions.decline();
    expect(stateOf(store)).toEqual(emptyInstallState());
    expect(host.argsOf("cancel_scrcpy_install")).toHaveLength(1);
    expect(block()).toBeNull();
  });
});

describe("switching and cancelling", () => {
  it("shows a failed switch as the install error", async () => {
    const actions = setup();
    host.answer("switch_scrcpy_channel", fail({ code: "install.noInstall" }));
    await actions.switchChannel();
    expect(store.error).toEqual({ code: "install.noInstall" });
  });

  it("offers the switch only with a proxy configured and only while downloading", async () => {
    const actions = setup();
    host.hold("start_scrcpy_install");
    const running = actions.start("bestFit");
    await vi.waitFor(() => expect(host.held()).toHaveLength(1));
    host.emit("scrcpy-install-progress", progress({ asset: ASSET, done: 1, total: 10, channelView: { kind: "official" } }));
    expect(block(1)?.canSwitch).toBe(false);
    expect(block(2)?.canSwitch).toBe(true);
    host.release(0, ok(outcome()));
    await running;
    expect(block(2)?.canSwitch).toBe(false);
  });
});

describe("the environment turning ready", () => {
  it.each([
    ["not ready to ready", false, true, null],
    ["unknown to ready", undefined, true, null],
    ["ready to ready", true, true, "failure"],
    ["ready to not ready", true, false, "failure"],
    ["not ready to not ready", false, false, "failure"],
  ])("%s", (_, before, after, left) => {
    const actions = setup();
    store.error = "failure";
    actions.environmentChanged(before, after);
    expect(store.error).toBe(left);
  });
});
