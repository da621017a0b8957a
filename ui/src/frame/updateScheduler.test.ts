import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppUpdateCheck, UpdatePrefs } from "../core/types";
import {
  DAY_MS,
  RECHECK_INTERVAL_MS,
  START_DELAY_MS,
  createUpdateScheduler,
  isUpdateDue,
  type UpdateSchedulerDeps,
} from "./updateScheduler";

const NOW = 1_741_944_600_000;
const HOUR = 3_600_000;

describe("isUpdateDue", () => {
  const prefs = (frequency: string, lastCheckedAt: number | null, autoCheck = true) =>
    ({ autoCheck, frequency, lastCheckedAt }) as UpdatePrefs;

  it.each<[string, Partial<UpdatePrefs> | null, boolean, boolean]>([
    ["never without auto check", prefs("daily", null, false), false, false],
    ["never without a configuration", null, false, false],
    ["launch: before this run's check", prefs("launch", NOW), false, true],
    ["launch: after this run's check", prefs("launch", null), true, false],
    ["daily: never checked", prefs("daily", null), true, true],
    ["daily: 23 hours ago", prefs("daily", NOW - 23 * HOUR), false, false],
    ["daily: exactly a day ago", prefs("daily", NOW - DAY_MS), false, true],
    ["weekly: 6 days ago", prefs("weekly", NOW - 6 * DAY_MS), false, false],
    ["weekly: 7 days ago", prefs("weekly", NOW - 7 * DAY_MS), false, true],
    ["monthly: 29 days ago", prefs("monthly", NOW - 29 * DAY_MS), false, false],
    ["monthly: 30 days ago", prefs("monthly", NOW - 30 * DAY_MS), false, true],
    ["unknown frequency counts 30 days", prefs("hourly", NOW - 29 * DAY_MS), false, false],
    ["a last check that is not a number counts as never", { autoCheck: true, frequency: "daily", lastCheckedAt: "x" as never }, false, true],
  ])("%s", (_, update, checkedThisRun, due) => {
    expect(isUpdateDue(update, NOW, checkedThisRun)).toBe(due);
  });
});

const available: AppUpdateCheck = { current: "2.7.0", latest: "2.8.0", state: "updateAvailable" };

// A scheduler over plain state the test changes; `check` answers at once unless held.
function harness(update: Partial<UpdatePrefs>) {
  const state = {
    update: { ...update } as Partial<UpdatePrefs>,
    checkedThisRun: false,
    aboutOpen: false,
    busy: false,
    environmentBlocks: false,
    confirmationPending: false,
    answer: available as AppUpdateCheck | Error,
  };
  const offers: AppUpdateCheck[] = [];
  const check = vi.fn(async () => {
    state.checkedThisRun = true;
    state.update = { ...state.update, lastCheckedAt: Date.now() };
    if (state.answer instanceof Error) throw state.answer;
    return state.answer;
  });
  const deps: UpdateSchedulerDeps = {
    now: () => Date.now(),
    update: () => state.update,
    checkedThisRun: () => state.checkedThisRun,
    aboutOpen: () => state.aboutOpen,
    busy: () => state.busy,
    environmentBlocks: () => state.environmentBlocks,
    confirmationPending: () => state.confirmationPending,
    check,
    offer: (result) => {
      offers.push(result);
      state.aboutOpen = true;
    },
  };
  const scheduler = createUpdateScheduler(deps);
  return { state, offers, check, scheduler };
}

describe("update scheduler", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it('"launch" checks once per run, 1.2 s after the start', async () => {
    const { check, offers, state, scheduler } = harness({ autoCheck: true, frequency: "launch", lastCheckedAt: null });
    scheduler.start();
    scheduler.configChanged(); // before the start delay: nothing
    await vi.advanceTimersByTimeAsync(START_DELAY_MS - 1);
    expect(check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(check).toHaveBeenCalledTimes(1);
    expect(offers).toEqual([available]);

    state.aboutOpen = false;
    scheduler.aboutClosed();
    scheduler.configChanged();
    await vi.advanceTimersByTimeAsync(10 * RECHECK_INTERVAL_MS);
    expect(check).toHaveBeenCalledTimes(1);
  });

  it('"daily" with a 23-hour-old check waits, and the 60 s interval checks once a day has passed', async () => {
    const { check, scheduler } = harness({ autoCheck: true, frequency: "daily", lastCheckedAt: NOW - 23 * HOUR });
    scheduler.start();
    await vi.advanceTimersByTimeAsync(START_DELAY_MS);
    expect(check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(HOUR - START_DELAY_MS - 1);
    expect(check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(RECHECK_INTERVAL_MS);
    expect(check).toHaveBeenCalledTimes(1);
    // Checked just now: the next one is a day away.
    await vi.advanceTimersByTimeAsync(10 * RECHECK_INTERVAL_MS);
    expect(check).toHaveBeenCalledTimes(1);
  });

  it("re-arms on configuration changes: turning auto check on starts the interval, off stops it", async () => {
    const { check, state, scheduler } = harness({ autoCheck: false, frequency: "daily", lastCheckedAt: NOW - 23 * HOUR });
    scheduler.start();
    await vi.advanceTimersByTimeAsync(2 * HOUR);
    expect(check).not.toHaveBeenCalled();

    state.update = { autoCheck: true, frequency: "daily", lastCheckedAt: NOW - 23 * HOUR };
    scheduler.configChanged(); // due at once: 25 hours have passed
    await vi.advanceTimersByTimeAsync(0);
    expect(check).toHaveBeenCalledTimes(1);

    state.update = { ...state.update, autoCheck: false, lastCheckedAt: 0 };
    scheduler.configChanged();
    await vi.advanceTimersByTimeAsync(10 * RECHECK_INTERVAL_MS);
    expect(check).toHaveBeenCalledTimes(1);
  });

  it("does not check while the about dialog is open or an update is busy, and checks when it closes", async () => {
    const { check, state, scheduler } = harness({ autoCheck: true, frequency: "launch", lastCheckedAt: null });
    state.aboutOpen = true;
    scheduler.start();
    await vi.advanceTimersByTimeAsync(START_DELAY_MS);
    state.aboutOpen = false;
    state.busy = true;
    scheduler.configChanged();
    await vi.advanceTimersByTimeAsync(0);
    expect(check).not.toHaveBeenCalled();
    state.busy = false;
    scheduler.aboutClosed();
    await vi.advanceTimersByTimeAsync(0);
    expect(check).toHaveBeenCalledTimes(1);
  });

  it.each<[string, AppUpdateCheck | Error, boolean]>([
    ["offers an available update", available, true],
    ["offers a ready update", { ...available, state: "ready" }, true],
    ["keeps quiet when up to date", { ...available, state: "upToDate" }, false],
    ["keeps quiet when the installed one is newer", { ...available, state: "installedNewer" }, false],
    ["swallows a failed check", new Error("offline"), false],
  ])("%s", async (_, answer, offered) => {
    const { offers, state, scheduler } = harness({ autoCheck: true, frequency: "launch", lastCheckedAt: null });
    state.answer = answer;
    scheduler.start();
    await vi.advanceTimersByTimeAsync(START_DELAY_MS);
    expect(offers.length > 0).toBe(offered);
  });

  it("drops an answer when auto check was turned off while it ran", async () => {
    const { offers, state, scheduler, check } = harness({ autoCheck: true, frequency: "launch", lastCheckedAt: null });
    let answer!: (value: AppUpdateCheck) => void;
    check.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    scheduler.start();
    await vi.advanceTimersByTimeAsync(START_DELAY_MS);
    state.update = { ...state.update, autoCheck: false };
    answer(available);
    await vi.advanceTimersByTimeAsync(0);
    expect(offers).toEqual([]);
  });

  it("holds a found update while the set-up guide shows, and offers it once the guide is dismissed", async () => {
    const { offers, state, scheduler } = harness({ autoCheck: true, frequency: "launch", lastCheckedAt: null });
    state.environmentBlocks = true;
    scheduler.start();
    await vi.advanceTimersByTimeAsync(START_DELAY_MS);
    expect(offers).toEqual([]);
    expect(scheduler.deferred).toEqual(available);

    scheduler.tryDeferred(); // still blocked
    expect(offers).toEqual([]);
    state.environmentBlocks = false; // dismissed, or the environment became ready
    scheduler.tryDeferred();
    expect(offers).toEqual([available]);
    expect(scheduler.deferred).toBeNull();
  });

  it("holds a found update while an install confirmation is pending, and while the about dialog is open", async () => {
    const { offers, state, scheduler } = harness({ autoCheck: true, frequency: "launch", lastCheckedAt: null });
    state.confirmationPending = true;
    scheduler.start();
    await vi.advanceTimersByTimeAsync(START_DELAY_MS);
    state.confirmationPending = false;
    state.aboutOpen = true;
    scheduler.tryDeferred();
    expect(offers).toEqual([]);
    state.aboutOpen = false;
    scheduler.aboutClosed();
    expect(offers).toEqual([available]);
  });

  it("drops a held update when auto check is turned off", async () => {
    const { offers, state, scheduler } = harness({ autoCheck: true, frequency: "launch", lastCheckedAt: null });
    state.environmentBlocks = true;
    scheduler.start();
    await vi.advanceTimersByTimeAsync(START_DELAY_MS);
    state.update = { ...state.update, autoCheck: false };
    scheduler.configChanged();
    expect(scheduler.deferred).toBeNull();
    state.environmentBlocks = false;
    state.update = { ...state.update, autoCheck: true };
    scheduler.tryDeferred();
    expect(offers).toEqual([]);
  });

  it("offers nothing when the about dialog opened while the check ran", async () => {
    const { offers, state, scheduler, check } = harness({ autoCheck: true, frequency: "launch", lastCheckedAt: null });
    let answer!: (value: AppUpdateCheck) => void;
    check.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    scheduler.start();
    await vi.advanceTimersByTimeAsync(START_DELAY_MS);
    state.aboutOpen = true;
    answer(available);
    await vi.advanceTimersByTimeAsync(0);
    expect(offers).toEqual([]);
    expect(scheduler.deferred).toBeNull();
  });

  it("starts once and stops every timer", async () => {
    const { check, scheduler } = harness({ autoCheck: true, frequency: "daily", lastCheckedAt: null });
    scheduler.start();
    scheduler.start();
    await vi.advanceTimersByTimeAsync(START_DELAY_MS);
    expect(check).toHaveBeenCalledTimes(1);
    scheduler.stop();
    await vi.advanceTimersByTimeAsync(40 * DAY_MS);
    expect(check).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });
});
