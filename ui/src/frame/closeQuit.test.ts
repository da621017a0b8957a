import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fail } from "../testing/fakeHost";
import { useConfigStore } from "../config/configStore";
import { useWindowStore } from "./windowStore";
import { useTrayStore } from "./trayStore";
import { createFrameCloseQuit } from "./boot";
import { decideClose } from "./closeQuit";
import { createTestFrame, settle } from "../testing/frame";

const WINDOW_AND_EXIT = new Set([
  "mark_app_exiting",
  "save_config",
  "set_tray_hidden",
  "plugin:window|hide",
  "plugin:window|destroy",
  "plugin:window|close",
]);

async function closeQuitFrame(options: { closeToTray: boolean; trayReady: boolean }) {
  const frame = createTestFrame();
  const config = useConfigStore();
  const windowStore = useWindowStore();
  const trayStore = useTrayStore();
  await config.load();
  config.edit((draft) => {
    draft.tray.closeToTray = options.closeToTray;
  });
  await config.flush();
  trayStore.trayReady = options.trayReady;
  const closeQuit = createFrameCloseQuit(frame.context);
  await frame.api.appWindow.onCloseRequested((request) => closeQuit.onCloseRequested(request));
  await frame.api.onTrayQuitRequested(() => void closeQuit.quit());
  frame.host.calls.length = 0;
  const sent = () => frame.host.calls.map((call) => call.command).filter((command) => WINDOW_AND_EXIT.has(command));
  const requestClose = () => frame.host.emit("vantrel://close-requested", {});
  return { ...frame, config, windowStore, trayStore, closeQuit, sent, requestClose };
}

let errors: ReturnType<typeof vi.spyOn>;
let infos: ReturnType<typeof vi.spyOn>;
const logged = (spy: ReturnType<typeof vi.spyOn>) => spy.mock.calls.map((call: unknown[]) => call[0]);

beforeEach(() => {
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
  infos = vi.spyOn(console, "info").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("close decision", () => {
  it.each<[boolean, boolean, boolean, string]>([
    [false, true, true, "hide"],
    [false, true, false, "quit"],
    [false, false, true, "quit"],
    [true, true, true, "quit"],
  ])("quitting %s, close to tray %s, tray ready %s: %s", (quitting, closeToTray, trayReady, decision) => {
    expect(decideClose(quitting, closeToTray, trayReady)).toBe(decision);
  });
});

describe("close hook", () => {
  it("with close-to-tray off quits: marks the exit, saves, destroys the window", async () => {
    const frame = await closeQuitFrame({ closeToTray: false, trayReady: true });
    frame.config.edit((draft) => {
      draft.ui.language = "en";
    });
    frame.requestClose();
    await settle();
    expect(frame.sent()).toEqual(["save_config", "mark_app_exiting", "plugin:window|destroy"]);
    expect(frame.windowStore.quitting).toBe(true);
  });

  it("with close-to-tray on and a tray hides the window into it and keeps running", async () => {
    const frame = await closeQuitFrame({ closeToTray: true, trayReady: true });
    frame.requestClose();
    await settle();
    expect(frame.sent()).toEqual(["set_tray_hidden", "plugin:window|hide"]);
    expect(frame.host.argsOf("set_tray_hidden")).toEqual([{ hidden: true }]);
    expect(frame.windowStore.quitting).toBe(false);
    expect(logged(infos)).toContain("主窗口已收进托盘，投屏会话继续运行");

    // A later close is handled anew.
    frame.requestClose();
    await settle();
    expect(frame.sent()).toEqual(["set_tray_hidden", "plugin:window|hide", "set_tray_hidden", "plugin:window|hide"]);
  });

  it("with close-to-tray on but no tray quits", async () => {
    const frame = await closeQuitFrame({ closeToTray: true, trayReady: false });
    frame.requestClose();
    await settle();
    expect(frame.sent()).toEqual(["mark_app_exiting", "plugin:window|destroy"]);
  });

  it("falls back to quitting when hiding fails, clearing the tray's hidden mark", async () => {
    const frame = await closeQuitFrame({ closeToTray: true, trayReady: true });
    frame.host.answer("plugin:window|hide", fail("no window"));
    frame.host.answer("set_tray_hidden", {
      respond: ({ hidden }: { hidden: boolean }) => {
        if (!hidden) throw "tray gone";
        return null;
      },
    });
    frame.requestClose();
    await settle();
    expect(frame.sent()).toEqual([
      "set_tray_hidden",
      "plugin:window|hide",
      "set_tray_hidden",
      "mark_app_exiting",
      "plugin:window|destroy",
    ]);
    expect(frame.host.argsOf("set_tray_hidden")).toEqual([{ hidden: true }, { hidden: false }]);
    expect(logged(errors)).toEqual(["收进托盘失败，改为退出", "清除托盘隐藏状态失败"]);
  });

  it("handles two quick closes once", async () => {
    const frame = await closeQuitFrame({ closeToTray: false, trayReady: true });
    frame.host.hold("mark_app_exiting");
    frame.requestClose();
    frame.requestClose();
    await settle();
    frame.host.release(() => true);
    await settle();
    expect(frame.sent()).toEqual(["mark_app_exiting", "plugin:window|destroy"]);
  });

  it('joins a "tray-quit-requested" during a close to the one quit run', async () => {
    const frame = await closeQuitFrame({ closeToTray: false, trayReady: true });
    frame.host.hold("plugin:window|destroy");
    frame.requestClose();
    await settle();
    frame.host.emit("tray-quit-requested", null);
    await settle();
    frame.host.release(() => true);
    await settle();
    expect(frame.sent()).toEqual(["mark_app_exiting", "plugin:window|destroy"]);
  });

  it("goes on quitting when marking the exit fails", async () => {
    const frame = await closeQuitFrame({ closeToTray: false, trayReady: true });
    frame.host.answer("mark_app_exiting", fail("gone"));
    await frame.closeQuit.quit();
    expect(frame.sent()).toEqual(["mark_app_exiting", "plugin:window|destroy"]);
    expect(logged(errors)).toEqual(["标记应用退出中失败"]);
  });

  it("proceeds after 800 ms when the save hangs", async () => {
    const frame = await closeQuitFrame({ closeToTray: false, trayReady: true });
    vi.useFakeTimers();
    frame.host.hold("save_config");
    frame.config.edit((draft) => {
      draft.ui.theme = "dark";
    });
    const quit = frame.closeQuit.quit();
    await vi.advanceTimersByTimeAsync(799);
    expect(frame.sent()).toEqual(["mark_app_exiting", "save_config"]);
    await vi.advanceTimersByTimeAsync(1);
    await quit;
    expect(frame.sent()).toEqual(["mark_app_exiting", "save_config", "plugin:window|destroy"]);
  });

  it("asks for a native close when destroying fails, and lets that close through", async () => {
    const frame = await closeQuitFrame({ closeToTray: false, trayReady: true });
    frame.host.answer("plugin:window|destroy", fail("cannot destroy"));
    // The shell answers a close request by asking the page again, as the real window does.
    frame.host.answer("plugin:window|close", {
      respond: () => {
        queueMicrotask(() => frame.requestClose());
        return null;
      },
    });
    await frame.closeQuit.quit();
    await settle();
    expect(frame.closeQuit.nativeCloseRequested).toBe(true);
    expect(logged(errors)).toContain("销毁窗口失败，改为请求原生关闭");
    // The second close request is not prevented: the shell's own handling destroys the window.
    expect(frame.sent()).toEqual([
      "mark_app_exiting",
      "plugin:window|destroy",
      "plugin:window|close",
      "plugin:window|destroy",
    ]);
  });

  it("logs a failed native close", async () => {
    const frame = await closeQuitFrame({ closeToTray: false, trayReady: true });
    frame.host.answer("plugin:window|destroy", fail("cannot destroy"));
    frame.host.answer("plugin:window|close", fail("cannot close"));
    await frame.closeQuit.quit();
    expect(logged(errors)).toEqual(["销毁窗口失败，改为请求原生关闭", "关闭窗口失败"]);
  });

  it("once quitting, a close always quits (joining the run), even with a tray", async () => {
    const frame = await closeQuitFrame({ closeToTray: true, trayReady: true });
    frame.host.hold("plugin:window|destroy");
    frame.host.emit("tray-quit-requested", null);
    await settle();
    frame.requestClose();
    await settle();
    frame.host.release(() => true);
    await settle();
    expect(frame.sent()).toEqual(["mark_app_exiting", "plugin:window|destroy"]);
  });
});
