import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDirectoryActions, directoryArgument } from "./directoryActions";
import { createFlash, type KeyMessage } from "./flash";

const DEFAULT_DIR = "/home/user/.local/share/Vantrel2/scrcpy-linux-x86_64-v5.0.1";

function setup(options: { failWith?: unknown; picked?: string | null; pickFails?: boolean; openFails?: boolean } = {}) {
  let dir = DEFAULT_DIR;
  let installing = false;
  const sent: Array<string | null> = [];
  const flash = createFlash<KeyMessage>();
  let release: () => void = () => {};
  const actions = createDirectoryActions({
    setScrcpyDir: (path) => {
      sent.push(path);
      return new Promise<void>((resolve, reject) => {
        release = () => {
          if (options.failWith !== undefined) reject(options.failWith);
          else {
            dir = path ?? DEFAULT_DIR;
            resolve();
          }
        };
      });
    },
    openScrcpyDir: async () => {
      if (options.openFails) throw "no file manager";
    },
    pickFolder: async () => {
      if (options.pickFails) throw "portal unavailable";
      return options.picked ?? null;
    },
    currentDir: () => dir,
    isInstalling: () => installing,
    showFlash: flash.show,
  });
  actions.follow();
  return {
    actions,
    sent,
    flash,
    release: () => release(),
    setInstalling: (value: boolean) => (installing = value),
    setDir: (value: string) => (dir = value),
  };
}

async function settle(rig: ReturnType<typeof setup>, running: Promise<void>) {
  await vi.waitFor(() => expect(rig.actions.state.applying).toBe(true));
  rig.release();
  await running;
}

describe("directory argument", () => {
  it.each([
    ["", null],
    ["   ", null],
    ["  /opt/scrcpy  ", "/opt/scrcpy"],
    ["/path with blanks/scrcpy", "/path with blanks/scrcpy"],
  ])("%j sends %j", (field, path) => {
    expect(directoryArgument(field)).toBe(path);
  });
});

describe("directory section", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  it("follows the environment's directory until the user types", () => {
    const rig = setup();
    expect(rig.actions.state.field).toBe(DEFAULT_DIR);
    expect(rig.actions.applyShown()).toBe(false);
    rig.setDir("/opt/other");
    rig.actions.follow();
    expect(rig.actions.state.field).toBe("/opt/other");
    rig.actions.type("/opt/mine");
    rig.setDir("/opt/third");
    rig.actions.follow();
    expect(rig.actions.state.field).toBe("/opt/mine");
    expect(rig.actions.applyShown()).toBe(true);
  });

  it("sends null for an empty field and flashes that the default is back", async () => {
    const rig = setup();
    rig.actions.type("   ");
    await settle(rig, rig.actions.apply());
    expect(rig.sent).toEqual([null]);
    expect(rig.flash.state.message).toEqual({ key: "environment.dirRestored", tone: "success" });
    expect(rig.actions.state).toMatchObject({ field: DEFAULT_DIR, edited: false, applying: false });
  });

  it("sends the trimmed path, then follows the new directory", async () => {
    const rig = setup();
    rig.actions.type(" /opt/scrcpy ");
    await settle(rig, rig.actions.apply());
    expect(rig.sent).toEqual(["/opt/scrcpy"]);
    expect(rig.flash.state.message).toEqual({ key: "environment.dirChanged", tone: "success" });
    expect(rig.actions.state.field).toBe("/opt/scrcpy");
  });

  it("keeps the typed text and shows the error when the core refuses, until the user types again", async () => {
    const refusal = { code: "environment.invalidDir", detail: "目录不存在" };
    const rig = setup({ failWith: refusal });
    rig.actions.type("/nowhere");
    await settle(rig, rig.actions.apply());
    expect(rig.actions.state).toMatchObject({ field: "/nowhere", edited: true, error: refusal });
    expect(rig.flash.state.message).toBeNull();
    rig.actions.type("/nowhere2");
    expect(rig.actions.state.error).toBeNull();
  });

  it("is locked while installing or applying", async () => {
    const rig = setup();
    rig.setInstalling(true);
    rig.actions.type("/opt/a");
    await rig.actions.apply();
    await rig.actions.reset();
    expect(rig.sent).toEqual([]);
    rig.setInstalling(false);
    const first = rig.actions.apply();
    await rig.actions.apply();
    await settle(rig, first);
    expect(rig.sent).toEqual(["/opt/a"]);
  });

  it("applies a picked folder, and leaves everything as it was when the picker is cancelled", async () => {
    const rig = setup({ picked: "/media/tools/scrcpy" });
    await settle(rig, rig.actions.choose("Choose"));
    expect(rig.sent).toEqual(["/media/tools/scrcpy"]);
    const cancelled = setup({ picked: null });
    await cancelled.actions.choose("Choose");
    expect(cancelled.sent).toEqual([]);
    expect(cancelled.actions.state.field).toBe(DEFAULT_DIR);
  });

  it("shows a failing picker as the directory error", async () => {
    const rig = setup({ pickFails: true });
    await rig.actions.choose("Choose");
    expect(rig.actions.state.error).toBe("portal unavailable");
    expect(rig.sent).toEqual([]);
  });

  it("resets to the default by applying an empty field, closing the menu", async () => {
    const rig = setup();
    rig.setDir("/opt/custom");
    rig.actions.follow();
    rig.actions.state.menuOpen = true;
    const running = rig.actions.reset();
    expect(rig.actions.state.menuOpen).toBe(false);
    await settle(rig, running);
    expect(rig.sent).toEqual([null]);
  });

  it.each([
    [false, "environment.dirOpened", "success", []],
    [true, "environment.dirOpenFailed", "failure", ["打开目录失败"]],
  ])("opening the folder (failing %s) flashes %s", async (openFails, key, tone, logged) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const rig = setup({ openFails });
    await rig.actions.open();
    expect(rig.flash.state.message).toEqual({ key, tone });
    expect(errors.mock.calls.map((call) => call[0])).toEqual(logged);
    errors.mockRestore();
  });
});
