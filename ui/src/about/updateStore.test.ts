import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SAMPLE_NOW } from "../testing/defaultAnswers";
import { createTestFrame, settle } from "../testing/frame";
import { fail, ok } from "../testing/fakeHost";
import { useConfigStore } from "../config/configStore";
import { useEnvironmentStore } from "../environment/environmentStore";
import { useInstallStore } from "../environment/installStore";
import { useAboutStore } from "./aboutStore";
import { useUpdateStore } from "./updateStore";

const available = { current: "2.7.0", latest: "2.8.0", state: "updateAvailable" } as const;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(SAMPLE_NOW);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("shared application-update check", () => {
  it("sends one call for callers during a pending check, then records the time and this run's check", async () => {
    const { host } = createTestFrame();
    const config = useConfigStore();
    const update = useUpdateStore();
    await config.load();
    host.hold("check_app_update");
    const first = update.check();
    const second = update.check();
    host.release(() => true, ok(available));
    expect(await first).toEqual(available);
    expect(await second).toEqual(available);
    expect(host.argsOf("check_app_update")).toHaveLength(1);
    expect(update.checkedThisRun).toBe(true);
    expect(config.config?.update.lastCheckedAt).toBe(SAMPLE_NOW);
    expect(config.dirty).toBe(true);
  });

  it("records a failed check the same way", async () => {
    createTestFrame({ answers: { check_app_update: fail({ kind: "check", message: "offline" }) } });
    const config = useConfigStore();
    const update = useUpdateStore();
    await config.load();
    await expect(update.check()).rejects.toEqual({ kind: "check", message: "offline" });
    expect(update.checkedThisRun).toBe(true);
    expect(config.config?.update.lastCheckedAt).toBe(SAMPLE_NOW);
  });
});

describe("scheduler wiring", () => {
  async function scheduledFrame() {
    const frame = createTestFrame({ answers: { check_app_update: ok(available) } });
    const config = useConfigStore();
    await config.load();
    config.edit((draft) => {
      draft.update = { autoCheck: true, frequency: "launch", lastCheckedAt: null };
    });
    const environment = useEnvironmentStore();
    environment.env = { dir: "/x", dirHint: "", ready: false, missing: ["scrcpy"], isCustom: false };
    return { ...frame, config, environment, aboutStore: useAboutStore(), install: useInstallStore(), update: useUpdateStore() };
  }

  it("holds a found update while the set-up guide shows and opens the about dialog with it once dismissed", async () => {
    const { environment, aboutStore, update, host } = await scheduledFrame();
    update.startScheduler();
    await vi.advanceTimersByTimeAsync(1_200);
    expect(host.argsOf("check_app_update")).toHaveLength(1);
    expect(aboutStore.aboutOpen).toBe(false);
    environment.dismissGuide();
    await settle();
    expect(aboutStore.aboutOpen).toBe(true);
    expect(aboutStore.aboutRequest).toEqual({ mode: "result", result: available });
  });

  it("offers a held update once the environment becomes ready, and once a pending confirmation clears", async () => {
    const { environment, aboutStore, update, install } = await scheduledFrame();
    install.pendingConfirmation = { status: "needsConfirmation" } as never;
    update.startScheduler();
    await vi.advanceTimersByTimeAsync(1_200);
    environment.env = { ...environment.env!, ready: true, missing: [] };
    await settle();
    expect(aboutStore.aboutOpen).toBe(false);
    install.pendingConfirmation = null;
    await settle();
    expect(aboutStore.aboutOpen).toBe(true);
  });

  it("checks when the about dialog closes and a check is due", async () => {
    const { aboutStore, update, host, environment } = await scheduledFrame();
    environment.env = { ...environment.env!, ready: true };
    aboutStore.openAbout();
    update.startScheduler();
    await vi.advanceTimersByTimeAsync(1_200);
    expect(host.argsOf("check_app_update")).toEqual([]);
    aboutStore.closeAbout();
    await settle();
    expect(host.argsOf("check_app_update")).toHaveLength(1);
    expect(aboutStore.aboutOpen).toBe(true);
  });
});
