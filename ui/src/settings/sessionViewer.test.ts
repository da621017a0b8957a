import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createApi } from "../core/api";
import type { SessionInfo } from "../core/types";
import { textsIn } from "../testing/environmentTexts";
import { sampleSessions } from "../testing/defaultAnswers";
import { createFakeHost, fail, ok, respond, type FakeHost } from "../testing/fakeHost";
import {
  createSessionViewer,
  isAtEnd,
  outputText,
  selectedSession,
  sessionDescription,
  sessionStatusText,
  type SessionViewer,
} from "./sessionViewer";

const en = textsIn("en");
const zh = textsIn("zh");

function session(id: string, overrides: Partial<SessionInfo> = {}): SessionInfo {
  return { ...sampleSessions()[0], id, ...overrides };
}

const first = session("s-1", { alias: "Pixel 7" });
const second = session("s-2", { alias: "Tab", running: false, exitCode: 2 });

describe("the selected session", () => {
  it.each<[string, SessionInfo[], string | null, string | null]>([
    ["none listed", [], "s-1", null],
    ["nothing chosen: the first", [first, second], null, "s-1"],
    ["the chosen one", [first, second], "s-2", "s-2"],
    ["a chosen one no longer listed: the first", [first, second], "s-9", "s-1"],
  ])("%s", (_, sessions, chosen, shown) => {
    expect(selectedSession(sessions, chosen)?.id ?? null).toBe(shown);
  });
});

describe("session texts", () => {
  it.each<[string, Partial<SessionInfo>, string]>([
    ["running", { running: true, pid: 4242 }, "Running · PID 4242"],
    ["ended with a code", { running: false, exitCode: 0 }, "Ended · exit code 0"],
    ["ended without a code", { running: false, exitCode: null }, "Ended · exit code -"],
  ])("%s", (_, overrides, text) => {
    expect(sessionStatusText(session("s", overrides), en.t)).toBe(text);
  });

  const startedAt = new Date(2025, 2, 14, 9, 5, 7).getTime();
  it.each<[string, Partial<SessionInfo>, string]>([
    ["an arranged window", { arranged: true, windowX: 40, windowY: 60 }, "Started 09:05:07 · 3 lines · Window at 40, 60"],
    [
      "a shared slot",
      { arranged: true, slotReused: true, windowX: 0, windowY: 0 },
      "Started 09:05:07 · 3 lines · Window at 0, 0 (position shared)",
    ],
    ["an arranged window without position", { arranged: true, windowX: null, windowY: null }, "Started 09:05:07 · 3 lines · Window at , "],
    [
      "not arranged on this desktop",
      { arranged: false, arrangeSkip: "platform" },
      "Started 09:05:07 · 3 lines · Window not arranged on this desktop",
    ],
    ["placed by its options", { arranged: false, arrangeSkip: "user" }, "Started 09:05:07 · 3 lines · Window placed by its options"],
  ])("description of %s", (_, overrides, text) => {
    expect(sessionDescription(session("s", { startedAt, logLines: 3, ...overrides }), en.t)).toBe(text);
  });

  it("shows an empty output as the no-output text in both languages", () => {
    expect(outputText("", zh.t)).toBe("（该会话暂无输出）");
    expect(outputText("", en.t)).toBe("(No output yet)");
    expect(outputText("INFO: x", en.t)).toBe("INFO: x");
  });

  it.each([
    [0, 100, 100, true],
    [0, 100, 500, false],
    [397, 100, 500, true],
    [390, 100, 500, false],
  ])("scrollTop %s of %s in %s is at the end: %s", (top, client, height, atEnd) => {
    expect(isAtEnd(top, client, height)).toBe(atEnd);
  });
});

describe("output viewer", () => {
  let host: FakeHost;
  let sessions: SessionInfo[];
  let chosen: string | null;
  let viewer: SessionViewer;

  beforeEach(() => {
    vi.useFakeTimers();
    host = createFakeHost({
      answers: {
        get_session_log: ok("INFO: one"),
        clear_session_log: ok(null),
        disconnect_session: ok([]),
      },
    });
    sessions = [first, second];
    chosen = null;
  });
  afterEach(() => {
    viewer?.dispose();
    vi.useRealTimers();
  });

  function start() {
    const api = createApi(host.bridge);
    viewer = createSessionViewer({
      getSessionLog: api.getSessionLog,
      clearSessionLog: api.clearSessionLog,
      disconnectSession: async (id) => {
        sessions = await api.disconnectSession(id);
      },
      sessions: () => sessions,
      selectedId: () => chosen,
      select: (id) => (chosen = id),
    });
    return viewer;
  }
  const logRequests = () => host.argsOf("get_session_log").map((args) => (args as { sessionId: string }).sessionId);
  const flush = () => vi.advanceTimersByTimeAsync(0);

  it("shows and polls the first session every 2 seconds when none was chosen", async () => {
    start();
    await flush();
    expect(viewer.state).toMatchObject({ shownId: "s-1", text: "INFO: one" });
    host.answer("get_session_log", ok("INFO: one\nINFO: two"));
    await vi.advanceTimersByTimeAsync(1999);
    expect(logRequests()).toEqual(["s-1"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(logRequests()).toEqual(["s-1", "s-1"]);
    expect(viewer.state.text).toBe("INFO: one\nINFO: two");
  });

  it("asks for a newly chosen session at once and polls ended sessions too", async () => {
    start();
    await flush();
    viewer.choose("s-2");
    await flush();
    expect(logRequests()).toEqual(["s-1", "s-2"]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(logRequests()).toEqual(["s-1", "s-2", "s-2"]);
  });

  it("drops an answer for a session that is no longer selected", async () => {
    host.hold("get_session_log");
    start();
    await flush();
    viewer.choose("s-2");
    await flush();
    host.release((call) => (call.args as { sessionId: string }).sessionId === "s-1", ok("old session's output"));
    await flush();
    expect(viewer.state).toMatchObject({ shownId: "s-2", text: "" });
    host.release(() => true, ok("second's output"));
    await flush();
    expect(viewer.state.text).toBe("second's output");
  });

  it("drops an answer requested before a clear of the same session", async () => {
    host.hold("get_session_log");
    start();
    await flush();
    await viewer.clear();
    expect(host.argsOf("clear_session_log")).toEqual([{ sessionId: "s-1" }]);
    host.release(() => true, ok("output from before the clear"));
    await flush();
    expect(viewer.state.text).toBe("");
    host.unhold("get_session_log");
    host.answer("get_session_log", ok("after the clear"));
    await vi.advanceTimersByTimeAsync(2000);
    expect(viewer.state.text).toBe("after the clear");
  });

  it("keeps the newer text when two polls answer out of order", async () => {
    host.hold("get_session_log");
    start();
    await vi.advanceTimersByTimeAsync(2000);
    const [older, newer] = host.held();
    host.release(newer.index, ok("a\nb"));
    await flush();
    host.release(older.index, ok("a"));
    await flush();
    expect(viewer.state.text).toBe("a\nb");
  });

  it("shows a failed request as the output error and clears it with the next answer", async () => {
    host.answer("get_session_log", fail({ code: "session.notFound" }));
    start();
    await flush();
    expect(viewer.state.outputError).toEqual({ code: "session.notFound" });
    host.answer("get_session_log", ok("back"));
    await viewer.refresh();
    expect(viewer.state).toMatchObject({ outputError: null, text: "back" });
  });

  it("shows a failed clear as the output error", async () => {
    start();
    await flush();
    host.answer("clear_session_log", fail("日志不可清空"));
    await viewer.clear();
    expect(viewer.state).toMatchObject({ text: "INFO: one", outputError: "日志不可清空" });
  });

  it.each([
    ["clear", ok(null)],
    ["failed clear", fail("日志不可清空")],
  ])("a %s that answers after another session was picked leaves the new one's output alone", async (_, answer) => {
    host.answer("get_session_log", respond(({ sessionId }) => `output of ${sessionId}`));
    host.hold("clear_session_log");
    start();
    await flush();
    const clearing = viewer.clear();
    viewer.choose("s-2");
    await flush();
    expect(viewer.state).toMatchObject({ shownId: "s-2", text: "output of s-2", outputError: null });
    host.release(() => true, answer);
    await clearing;
    expect(viewer.state).toMatchObject({ shownId: "s-2", text: "output of s-2", outputError: null });
  });

  it("disconnects by session id, replacing the list, and shows a failure until the next action", async () => {
    start();
    await flush();
    host.answer("disconnect_session", fail({ code: "session.notFound" }));
    await viewer.disconnect("s-1");
    expect(viewer.state.disconnectError).toEqual({ code: "session.notFound" });
    viewer.choose("s-2");
    expect(viewer.state.disconnectError).toBeNull();
    host.answer("disconnect_session", ok([second]));
    await viewer.disconnect("s-1");
    expect(sessions).toEqual([second]);
    viewer.sync();
    expect(viewer.state.shownId).toBe("s-2");
  });

  it("shows nothing and asks nothing without sessions, and stops polling when disposed", async () => {
    sessions = [];
    start();
    await vi.advanceTimersByTimeAsync(6000);
    expect(logRequests()).toEqual([]);
    expect(viewer.state.shownId).toBeNull();
    sessions = [first];
    await vi.advanceTimersByTimeAsync(2000);
    expect(logRequests()).toEqual(["s-1"]);
    viewer.dispose();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(logRequests()).toEqual(["s-1"]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
