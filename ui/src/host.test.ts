import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CLOSE_REQUESTED_EVENT,
  HOST_UNAVAILABLE,
  RESIZED_EVENT,
  createShellOperations,
  hostBridge,
  invokeOn,
  listenOn,
  showWindowAtFirstPaint,
  type ShellEvent,
} from "./host";

// As the page's entry wires it: the operations over the bridge that is looked up at each call, so a
// bridge installed after they were made is the one they reach.
const { appVersion, appWindow, openDialog } = createShellOperations(hostBridge());
const invoke = <T>(command: string, args: Record<string, unknown> = {}) => invokeOn<T>(hostBridge(), command, args);
const listen = <T>(event: string, handler: (payload: T) => void) => listenOn<T>(hostBridge(), event, handler);

// A stand-in for the program's bridge: records calls, answers from a table, delivers events.
function fakeBridge(answers: Record<string, { ok: boolean; value: unknown }> = {}) {
  const calls: Array<{ command: string; args: unknown }> = [];
  const listeners = new Map<string, Set<(event: ShellEvent) => void>>();
  const bridge = {
    invoke: vi.fn((command: string, args?: unknown) => {
      calls.push({ command, args });
      const answer = answers[command] ?? { ok: true, value: null };
      return answer.ok ? Promise.resolve(answer.value) : Promise.reject(answer.value);
    }),
    listen: vi.fn((event: string, handler: (event: ShellEvent) => void) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    }),
  };
  const emit = (event: string, payload: unknown) => {
    for (const handler of listeners.get(event) ?? []) handler({ event, payload });
  };
  return { bridge, calls, emit, listeners };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  delete window.vantrel;
  vi.restoreAllMocks();
});

describe("commands", () => {
  it("passes name and arguments and resolves with the result", async () => {
    const fake = fakeBridge({ get_config: { ok: true, value: { schemaVersion: 1 } } });
    window.vantrel = fake.bridge;
    await expect(invoke("get_config", { a: 1 })).resolves.toEqual({ schemaVersion: 1 });
    expect(fake.calls).toEqual([{ command: "get_config", args: { a: 1 } }]);
  });

  it("rejects with the command's error value unchanged", async () => {
    const error = { code: "device.notFound", params: { id: "x" } };
    window.vantrel = fakeBridge({ rename_device: { ok: false, value: error } }).bridge;
    await expect(invoke("rename_device")).rejects.toBe(error);
  });

  it("rejects instead of throwing when the page runs without the program", async () => {
    await expect(invoke("get_config")).rejects.toBe(HOST_UNAVAILABLE);
    await expect(appVersion()).rejects.toBe(HOST_UNAVAILABLE);
    await expect(listen("device-status", () => {})).rejects.toBe(HOST_UNAVAILABLE);
  });

  it("names the shell operations as the program lists them", async () => {
    const fake = fakeBridge({ "plugin:app|version": { ok: true, value: "2.7.0" } });
    window.vantrel = fake.bridge;
    await expect(appVersion()).resolves.toBe("2.7.0");
    await appWindow.toggleMaximize();
    await appWindow.startDragging();
    await openDialog({ directory: true });
    expect(fake.calls.map((c) => c.command)).toEqual([
      "plugin:app|version",
      "plugin:window|toggle_maximize",
      "plugin:window|start_dragging",
      "plugin:dialog|open",
    ]);
    expect(fake.calls[3].args).toEqual({ options: { directory: true } });
  });
});

describe("events", () => {
  it("hands the payload to the handler until it unlistens", async () => {
    const fake = fakeBridge();
    window.vantrel = fake.bridge;
    const seen: unknown[] = [];
    const unlisten = await listen<{ n: number }>("device-status", (payload) => seen.push(payload));
    fake.emit("device-status", { n: 1 });
    unlisten();
    fake.emit("device-status", { n: 2 });
    expect(seen).toEqual([{ n: 1 }]);
  });

  it("reports window sizes from the resize event", async () => {
    const fake = fakeBridge();
    window.vantrel = fake.bridge;
    const sizes: unknown[] = [];
    await appWindow.onResized((size) => sizes.push(size));
    fake.emit(RESIZED_EVENT, { width: 1200, height: 800 });
    expect(sizes).toEqual([{ width: 1200, height: 800 }]);
  });
});

describe("close requests", () => {
  it("destroys the window when the handler lets it close", async () => {
    const fake = fakeBridge();
    window.vantrel = fake.bridge;
    await appWindow.onCloseRequested(() => {});
    fake.emit(CLOSE_REQUESTED_EVENT, {});
    await settle();
    expect(fake.calls.map((c) => c.command)).toEqual(["plugin:window|destroy"]);
  });

  it("keeps the window when the handler prevents the close, also after awaiting", async () => {
    const fake = fakeBridge();
    window.vantrel = fake.bridge;
    await appWindow.onCloseRequested(async (request) => {
      await settle();
      request.preventDefault();
    });
    fake.emit(CLOSE_REQUESTED_EVENT, {});
    await settle();
    await settle();
    expect(fake.calls).toEqual([]);
  });

  it("keeps the window when the handler fails", async () => {
    const fake = fakeBridge();
    window.vantrel = fake.bridge;
    vi.spyOn(console, "error").mockImplementation(() => {});
    await appWindow.onCloseRequested(() => {
      throw new Error("flush failed");
    });
    fake.emit(CLOSE_REQUESTED_EVENT, {});
    await settle();
    expect(fake.calls).toEqual([]);
  });

  it("logs a failed destroy instead of leaving it unhandled", async () => {
    const fake = fakeBridge({ "plugin:window|destroy": { ok: false, value: "no window" } });
    window.vantrel = fake.bridge;
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await appWindow.onCloseRequested(() => {});
    fake.emit(CLOSE_REQUESTED_EVENT, {});
    await settle();
    expect(logged).toHaveBeenCalledWith("no window");
  });
});

describe("showing the window at first paint", () => {
  let visibility: DocumentVisibilityState;
  beforeEach(() => {
    visibility = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  });
  afterEach(() => vi.unstubAllGlobals());

  // A hidden window's web view never paints; a timer here would wait behind the page's start.
  it("shows a hidden window at once, in the task that built the page, and only once", async () => {
    visibility = "hidden";
    const show = vi.fn(() => Promise.resolve());
    showWindowAtFirstPaint(show);
    expect(show).toHaveBeenCalledTimes(1);
    await settle();
    await settle();
    expect(show).toHaveBeenCalledTimes(1);
  });

  it("waits for the first contentful paint of a visible page, then shows once", async () => {
    const observers: { callback: PerformanceObserverCallback; disconnected: boolean; options?: PerformanceObserverInit }[] = [];
    class FakeObserver {
      static supportedEntryTypes = ["paint"];
      private readonly entry;
      constructor(callback: PerformanceObserverCallback) {
        this.entry = { callback, disconnected: false, options: undefined as PerformanceObserverInit | undefined };
        observers.push(this.entry);
      }
      observe(options: PerformanceObserverInit) {
        this.entry.options = options;
      }
      disconnect() {
        this.entry.disconnected = true;
      }
    }
    vi.stubGlobal("PerformanceObserver", FakeObserver);
    const show = vi.fn(() => Promise.resolve());
    showWindowAtFirstPaint(show);
    expect(show).not.toHaveBeenCalled();
    expect(observers[0].options).toEqual({ type: "paint", buffered: true });
    const paints = (names: string[]) =>
      ({ getEntriesByName: (name: string) => names.filter((n) => n === name) }) as unknown as PerformanceObserverEntryList;
    observers[0].callback(paints(["first-paint"]), {} as PerformanceObserver);
    expect(show).not.toHaveBeenCalled();
    observers[0].callback(paints(["first-contentful-paint"]), {} as PerformanceObserver);
    observers[0].callback(paints(["first-contentful-paint"]), {} as PerformanceObserver);
    expect(show).toHaveBeenCalledTimes(1);
    expect(observers[0].disconnected).toBe(true);
  });

  it("shows a visible page at once where the engine keeps no paint timings", () => {
    vi.stubGlobal("PerformanceObserver", undefined);
    const show = vi.fn(() => Promise.resolve());
    showWindowAtFirstPaint(show);
    expect(show).toHaveBeenCalledTimes(1);
  });

  it("logs a failed show and leaves it to the program's fallback", async () => {
    visibility = "hidden";
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    showWindowAtFirstPaint(() => Promise.reject("no window"));
    await settle();
    await settle();
    expect(logged).toHaveBeenCalledWith("显示窗口失败（将由兜底期限显示）");
  });
});
