import { describe, expect, it, vi } from "vitest";
import { commandNames } from "../core/commands";
import { defaultAnswers, sampleConfig } from "./defaultAnswers";
import { createFakeHost, fail, installFakeHost, ok, respond, type FakeAnswer } from "./fakeHost";

describe("answers", () => {
  it("records every call with its name, arguments and time", async () => {
    let clock = 1000;
    const answers = { get_tray_status: ok(true), set_tray_hidden: ok(null) };
    const host = createFakeHost({ answers, now: () => clock });
    await host.bridge.invoke("get_tray_status", {});
    clock = 1400;
    await host.bridge.invoke("set_tray_hidden", { hidden: true });
    await host.bridge.invoke("get_tray_status", {});
    expect(host.calls.map(({ index, command, args, time }) => [index, command, args, time])).toEqual([
      [0, "get_tray_status", {}, 1000],
      [1, "set_tray_hidden", { hidden: true }, 1400],
      [2, "get_tray_status", {}, 1400],
    ]);
    expect(host.argsOf("set_tray_hidden")).toEqual([{ hidden: true }]);
  });

  const error = { code: "device.notFound" };
  it.each<[string, FakeAnswer | undefined, { resolves: unknown } | { rejects: unknown }]>([
    ["a value", ok({ n: 1 }), { resolves: { n: 1 } }],
    ["an error value", fail(error), { rejects: error }],
    ["a function of the arguments", respond((args: { id: string }) => `to ${args.id}`), { resolves: "to d1" }],
    [
      "a function that throws",
      respond(() => {
        throw "托盘不可用";
      }),
      { rejects: "托盘不可用" },
    ],
    ["an async function", respond(async () => Promise.reject(error)), { rejects: error }],
    ["nothing: the framework's unknown command", undefined, { rejects: "Command rename_device not found" }],
  ])("answers from the table with %s", async (_, answer, expected) => {
    const host = createFakeHost();
    if (answer) host.answer("rename_device", answer);
    const result = host.bridge.invoke("rename_device", { id: "d1" });
    if ("resolves" in expected) await expect(result).resolves.toEqual(expected.resolves);
    else await expect(result).rejects.toEqual(expected.rejects);
  });

  it("passes values as the wire does: copies both ways, and no call with arguments that are no JSON", async () => {
    const config = sampleConfig();
    const host = createFakeHost({ answers: { get_config: ok(config), save_config: ok(null) } });
    const first = (await host.bridge.invoke("get_config")) as ReturnType<typeof sampleConfig>;
    first.devices.length = 0;
    await expect(host.bridge.invoke("get_config")).resolves.toEqual(sampleConfig());

    const sent = { config: sampleConfig() };
    await host.bridge.invoke("save_config", sent);
    sent.config.ui.theme = "dark";
    expect(host.argsOf("save_config")).toEqual([{ config: sampleConfig() }]);

    await expect(host.bridge.invoke("save_config", { n: 1n })).rejects.toMatch(/BigInt/);
    expect(host.calls.map((call) => call.command)).toEqual(["get_config", "get_config", "save_config"]);
  });

  it("takes a replaced answer for later calls", async () => {
    const host = createFakeHost({ answers: { get_tray_status: ok(true) } });
    await expect(host.bridge.invoke("get_tray_status")).resolves.toBe(true);
    host.answer("get_tray_status", ok(false));
    await expect(host.bridge.invoke("get_tray_status")).resolves.toBe(false);
  });
});

describe("held answers", () => {
  it("settles held calls in the order the test releases them", async () => {
    const host = createFakeHost({ answers: { get_session_log: ok("table") } });
    host.hold("get_session_log");
    const order: string[] = [];
    const first = host.bridge.invoke("get_session_log").then((value) => order.push(`first ${value}`));
    const second = host.bridge.invoke("get_session_log").then(
      (value) => order.push(`second ${value}`),
      (error) => order.push(`second failed ${error}`),
    );
    await Promise.resolve();
    expect(order).toEqual([]);
    expect(host.held().map((call) => call.index)).toEqual([0, 1]);

    host.release(1, fail("late"));
    await second;
    host.release(() => true);
    await first;
    expect(order).toEqual(["second failed late", "first table"]);
    expect(host.held()).toEqual([]);
    expect(host.calls.every((call) => call.settled)).toBe(true);
  });

  it("releases by a predicate over the call, and refuses calls that are not held", async () => {
    const host = createFakeHost();
    host.answer("connect_device", respond((args: { id: string }) => args.id));
    host.hold("connect_device");
    const a = host.bridge.invoke("connect_device", { id: "a" });
    const b = host.bridge.invoke("connect_device", { id: "b" });
    host.release((call) => (call.args as { id: string }).id === "b");
    await expect(b).resolves.toBe("b");
    expect(() => host.release(1)).toThrow("no held call 1");
    expect(() => host.release(7)).toThrow("no held call 7");
    host.unhold("connect_device");
    await expect(host.bridge.invoke("connect_device", { id: "c" })).resolves.toBe("c");
    expect(host.held().map((call) => call.args)).toEqual([{ id: "a" }]);
    host.release(0, ok("a now"));
    await expect(a).resolves.toBe("a now");
  });
});

describe("events", () => {
  it("delivers core and window events to their listeners until they unlisten", () => {
    const host = createFakeHost();
    const seen: unknown[] = [];
    const stop = host.bridge.listen("vantrel://resized", (event) => seen.push(event));
    host.bridge.listen("tray-quit-requested", (event) => seen.push(event));
    host.emit("vantrel://resized", { width: 1000, height: 720 });
    host.emit("tray-quit-requested", null);
    stop();
    host.emit("vantrel://resized", { width: 1, height: 1 });
    expect(seen).toEqual([
      { event: "vantrel://resized", payload: { width: 1000, height: 720 } },
      { event: "tray-quit-requested", payload: null },
    ]);
    expect(host.listenerCount("vantrel://resized")).toBe(0);
  });

  it("keeps delivering after a handler throws", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const host = createFakeHost();
    const seen: unknown[] = [];
    host.bridge.listen("device-status", () => {
      throw new Error("broken page handler");
    });
    host.bridge.listen("device-status", (event) => seen.push(event.payload));
    host.emit("device-status", { statusSequence: 2 });
    expect(seen).toEqual([{ statusSequence: 2 }]);
    vi.restoreAllMocks();
  });
});

describe("the default program", () => {
  it("answers every command the interface calls, with a fresh copy each time", async () => {
    const host = installFakeHost(window, createFakeHost({ answers: defaultAnswers() }));
    expect(window.vantrel).toBe(host.bridge);
    const unanswered = commandNames.filter((name) => !(name in defaultAnswers()));
    expect(unanswered).toEqual([]);

    const config = (await window.vantrel!.invoke("get_config", {})) as ReturnType<typeof sampleConfig>;
    expect(config.devices.map((device) => device.alias)).toEqual(["Pixel 7", "Galaxy Tab S8", "Old Nexus"]);
    config.devices.length = 0;
    expect(sampleConfig().devices).toHaveLength(3);
    delete window.vantrel;
    delete window.vantrelFakeHost;
  });

  it("tells a status for every device it lists, and a session for the connected one", async () => {
    const host = createFakeHost({ answers: defaultAnswers() });
    const status = (await host.bridge.invoke("get_device_status", {})) as {
      statuses: Record<string, string>;
      devices: Array<{ id: string }>;
    };
    const sessions = (await host.bridge.invoke("list_sessions", {})) as Array<{ deviceId: string; running: boolean }>;
    expect(Object.keys(status.statuses).sort()).toEqual(status.devices.map((device) => device.id).sort());
    const connected = Object.keys(status.statuses).filter((id) => status.statuses[id] === "connected");
    expect(sessions.filter((session) => session.running).map((session) => session.deviceId)).toEqual(connected);
  });
});
