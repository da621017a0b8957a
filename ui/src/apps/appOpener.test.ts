import { describe, expect, it, vi } from "vitest";
import { createApi } from "../core/api";
import type { AppEntry, OpenAppResult } from "../core/types";
import { sampleSessions } from "../testing/defaultAnswers";
import { createFakeHost, fail, ok } from "../testing/fakeHost";
import { emptyOpenState, openApp, type AppOpenerDeps } from "./appOpener";

const maps: AppEntry = { name: "<b>Maps</b>", package: "com.google.android.apps.maps", system: false };
const answer = (extra: Partial<OpenAppResult> = {}): OpenAppResult => ({
  startedWindow: false,
  sessions: sampleSessions(),
  warning: null,
  notice: null,
  ...extra,
});

function setup(result: OpenAppResult = answer()) {
  const host = createFakeHost({ answers: { open_app: ok(result) } });
  const api = createApi(host.bridge);
  const deps: AppOpenerDeps = {
    openApp: api.openApp,
    launchArgs: (deviceId) => ["--max-size", deviceId],
    recordOpen: vi.fn(),
    replaceSessions: vi.fn(),
    setDeviceWarning: vi.fn(),
  };
  return { host, deps, state: emptyOpenState() };
}

describe("opening an app", () => {
  it.each<[string, "currentWindow" | "newWindow", boolean, string]>([
    ["here in a running window", "currentWindow", false, "appList.feedback.current"],
    ["here, starting a session", "currentWindow", true, "appList.feedback.started"],
    ["in a new window", "newWindow", true, "appList.feedback.newWindow"],
  ])("opens %s with the device's arguments, records the use and replaces the sessions", async (_name, mode, startedWindow, key) => {
    const { host, deps, state } = setup(answer({ startedWindow }));
    await openApp(state, deps, "d1", maps, mode);
    expect(host.argsOf("open_app")).toEqual([
      { request: { deviceId: "d1", packageName: "com.google.android.apps.maps", mode, args: ["--max-size", "d1"] } },
    ]);
    expect(deps.recordOpen).toHaveBeenCalledWith("d1", "com.google.android.apps.maps");
    expect(deps.replaceSessions).toHaveBeenCalledWith(sampleSessions());
    expect(state.feedback).toEqual({ key, params: { name: "<b>Maps</b>" } });
    expect(state.opening).toBeNull();
  });

  it("passes on the warning and shows the notice", async () => {
    const warning = { code: "session.slotsDegraded" };
    const notice = { code: "apps.openedInNewWindow", params: { alias: "x" } };
    const { deps, state } = setup(answer({ warning, notice }));
    await openApp(state, deps, "d1", maps, "currentWindow");
    expect(deps.setDeviceWarning).toHaveBeenCalledWith("d1", warning);
    expect(state.notice).toEqual(notice);
  });

  it("opens one app at a time and shows a failure without recording a use", async () => {
    const { host, deps, state } = setup();
    host.hold("open_app");
    const first = openApp(state, deps, "d1", maps, "newWindow");
    expect(state.opening).toEqual({ packageName: maps.package, mode: "newWindow" });
    await openApp(state, deps, "d1", maps, "currentWindow");
    expect(host.calls).toHaveLength(1);
    host.release(() => true, fail({ code: "apps.openFailed", detail: "boom" }));
    await first;
    expect(state.error).toEqual({ code: "apps.openFailed", detail: "boom" });
    expect(state.feedback).toBeNull();
    expect(deps.recordOpen).not.toHaveBeenCalled();
    expect(state.opening).toBeNull();
  });
});
