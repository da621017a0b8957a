// End-to-end run of the real program against Debian's real adb server with the project's fake device:
// a configured device shows as idle once the server lists it, mirrors in the fake scrcpy and stops again,
// and the program's end (closed window or SIGTERM) ends every session it started.
// Usage: node devices.e2e.mjs <program> <fake_android_device> <fake_scrcpy>
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startDeviceRig } from "./adb_rig.mjs";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { closeMainWindow, readLog, request, startDriven, until } from "./program_harness.mjs";

const [program, fakeDevice, fakeScrcpy] = process.argv.slice(2);
if (!fakeScrcpy) throw new Error("usage: devices.e2e.mjs <program> <fake_android_device> <fake_scrcpy>");

// One request as the outside remote-control client sends it: the bearer token, no Origin, no body.
const post = (baseUrl, pathname, token) => request("POST", baseUrl, pathname, { token, limitMs: 20000 });

const root = flowRoot("devices");

test("devices through the real adb server", async (t) => {
  const { device, env, appData, logDir, runs, scrcpyProcess } = await startDeviceRig(t, root, { fakeDevice, fakeScrcpy });

  const { driver, app, invoke, stop } = await startDriven(program, env);
  atEnd(t, stop);
  await driver.executeScript(`
    window.__events = [];
    for (const name of ["device-status", "session-changed"])
      window.vantrel.listen(name, (event) => window.__events.push({ name, payload: event.payload }));`);
  for (const event of ["device-status", "session-changed"]) await invoke("plugin:event|listen", { event });
  const lastEvent = (name, check) =>
    until(`a ${name} event`, async () => {
      const events = await driver.executeScript("return window.__events");
      return events.filter((event) => event.name === name && check(event.payload)).at(-1);
    });

  let deviceId;
  await t.test("a configured device added while the server lists it shows as idle", async () => {
    const added = await invoke("add_device", {
      device: { id: "", alias: "Fake", kind: "wifi", serial: "", ip: "127.0.0.1", port: device.port },
    });
    assert.equal(added.ok, true, JSON.stringify(added));
    deviceId = added.value.devices.find((stored) => stored.alias === "Fake").id;
    const event = await lastEvent("device-status", (payload) => payload.statuses?.[deviceId] === "idle");
    assert.equal(event.payload.probed, true);
    assert.deepEqual((await invoke("get_device_status")).value.statuses, { [deviceId]: "idle" });
  });

  let sessionProcess;
  await t.test("connecting runs the fake scrcpy for the device and the page hears of it", async () => {
    const connected = await invoke("connect_device", { request: { deviceId, args: ["--max-fps", "30"] } });
    assert.equal(connected.ok, true, JSON.stringify(connected));
    const [session] = connected.value.sessions;
    assert.equal(session.deviceId, deviceId);
    assert.equal(session.running, true);
    sessionProcess = scrcpyProcess(session.pid);
    assert.ok(sessionProcess, `no fake scrcpy runs as ${session.pid}`);
    const run = await until("the fake scrcpy's record", () =>
      runs().find((entry) => entry.pid === session.pid));
    assert.ok(run.argv.includes("--max-fps") && run.argv.includes("30"), JSON.stringify(run.argv));
    assert.ok(run.argv.includes(`--serial=127.0.0.1:${device.port}`) || run.argv.includes(`127.0.0.1:${device.port}`),
      JSON.stringify(run.argv));
    await lastEvent("session-changed", (payload) => payload.some((info) => info.pid === session.pid && info.running));
    await lastEvent("device-status", (payload) => payload.statuses?.[deviceId] === "connected");
  });

  await t.test("disconnecting ends the session and the device is idle again", async () => {
    const stopped = await invoke("disconnect_device", { deviceId });
    assert.equal(stopped.ok, true, JSON.stringify(stopped));
    assert.ok(stopped.value.every((info) => !info.running));
    await until("the fake scrcpy to end", () => !sessionProcess.running());
    await lastEvent("device-status", (payload) => payload.statuses?.[deviceId] === "idle");
  });

  await t.test("the outside client connects and disconnects through the local control service", async () => {
    const config = (await invoke("get_config")).value;
    config.defaults = { video: { maxFps: 24 } };
    config.externalControl.tovuEnabled = true;
    assert.deepEqual(await invoke("save_config", { config }), { ok: true, value: null });
    const discoveryFile = path.join(appData, "tovu-local.json");
    const { baseUrl, token } = await until("the discovery file", () =>
      fs.existsSync(discoveryFile) && JSON.parse(fs.readFileSync(discoveryFile, "utf8")));
    await driver.executeScript("window.__events.length = 0");

    const connected = await post(baseUrl, `/v1/devices/${encodeURIComponent(deviceId)}/connect`, token);
    assert.equal(connected.status, 200, connected.body);
    assert.deepEqual(JSON.parse(connected.body), { deviceId, status: "connected", changed: true, warning: null });
    const session = (await invoke("list_sessions")).value.find((info) => info.running);
    const started = scrcpyProcess(session.pid);
    assert.ok(started, `no fake scrcpy runs as ${session.pid}`);
    const run = await until("the fake scrcpy's record", () =>
      runs().find((entry) => entry.pid === session.pid));
    assert.ok(run.argv.includes("--max-fps=24"), JSON.stringify(run.argv));
    await lastEvent("session-changed", (payload) => payload.some((info) => info.pid === session.pid && info.running));
    await lastEvent("device-status", (payload) => payload.statuses?.[deviceId] === "connected");

    const again = await post(baseUrl, `/v1/devices/${encodeURIComponent(deviceId)}/connect`, token);
    assert.deepEqual(JSON.parse(again.body), { deviceId, status: "connected", changed: false, warning: null });

    const disconnected = await post(baseUrl, `/v1/devices/${encodeURIComponent(deviceId)}/disconnect`, token);
    assert.equal(disconnected.status, 200, disconnected.body);
    assert.deepEqual(JSON.parse(disconnected.body), { deviceId, status: "idle", changed: true, warning: null });
    await until("the fake scrcpy to end", () => !started.running());
    await lastEvent("session-changed", (payload) => payload.every((info) => !info.running));
    await lastEvent("device-status", (payload) => payload.statuses?.[deviceId] === "idle");
  });

  await t.test("closing the program ends a running session before its last log line", async () => {
    const connected = await invoke("connect_device", { request: { deviceId, args: [] } });
    assert.equal(connected.ok, true, JSON.stringify(connected));
    const atExit = scrcpyProcess(connected.value.sessions.find((info) => info.running).pid);
    assert.ok(atExit, "the session runs");
    await closeMainWindow(driver, app);
    await stop();
    assert.equal(atExit.running(), false, "no session outlives the program");
    const log = readLog(logDir).trimEnd();
    assert.match(log, /\[INFO\] \[app\] 应用退出$/);
  });

  await t.test("SIGTERM ends the program the same way", async () => {
    const again = await startDriven(program, env);
    atEnd(t, again.stop);
    const connected = await again.invoke("connect_device", { request: { deviceId, args: [] } });
    assert.equal(connected.ok, true, JSON.stringify(connected));
    const atExit = scrcpyProcess(connected.value.sessions.find((info) => info.running).pid);
    assert.ok(atExit, "the session runs");
    const linesBefore = readLog(logDir).split("\n").length;
    assert.ok(again.app.signal("SIGTERM"), "the program runs");
    await until("the program to end after SIGTERM", () => !again.app.running());
    assert.equal(atExit.running(), false, "no session outlives the program");
    const tail = readLog(logDir).split("\n").slice(linesBefore - 1).join("\n").trimEnd();
    assert.match(tail, /\[INFO\] \[app\] 应用退出$/);
  });
});
