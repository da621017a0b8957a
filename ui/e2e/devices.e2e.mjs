// End-to-end run of the real program against Debian's real adb server with the project's fake device:
// a configured device shows as idle once the server lists it, mirrors in the fake scrcpy and stops again,
// and the program's end (closed window or SIGTERM) ends every session it started.
// Usage: node devices.e2e.mjs <program> <fake_android_device> <fake_scrcpy>
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { connectFakeDevice, makeRuntimeDir, startAdbServer } from "./adb_rig.mjs";
import { privateEnv, readLog, running, startDriven, until } from "./program_harness.mjs";

const [program, fakeDevice, fakeScrcpy] = process.argv.slice(2);
if (!fakeScrcpy) throw new Error("usage: devices.e2e.mjs <program> <fake_android_device> <fake_scrcpy>");

const root = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-e2e-devices-"));
process.on("exit", () => fs.rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 }));

test("devices through the real adb server", async (t) => {
  const server = await startAdbServer(path.join(root, "adb-home"));
  t.after(() => server.close());
  const device = await connectFakeDevice(server, fakeDevice, path.join(root, "device"), [
    { command: "wm size", output: "Physical size: 1080x2400\n" },
  ]);
  t.after(() => device.stop());

  const { env, appData, logDir } = privateEnv(path.join(root, "user"));
  env.ANDROID_ADB_SERVER_PORT = String(server.port);
  makeRuntimeDir(path.join(appData, "scrcpy-linux-x86_64-v5.0.1"), server, fakeScrcpy, {
    record: path.join(root, "scrcpy-runs.jsonl"),
    modes: { "--version": { stdout: ["scrcpy 5.0.1 <https://github.com/Genymobile/scrcpy>"] } },
    default: { stdout: ["INFO: Renderer: opengl"], stayMs: -1 },
  });

  const { driver, pid, invoke, stop } = await startDriven(program, env);
  t.after(stop);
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

  let sessionPid;
  await t.test("connecting runs the fake scrcpy for the device and the page hears of it", async () => {
    const connected = await invoke("connect_device", { request: { deviceId, args: ["--max-fps", "30"] } });
    assert.equal(connected.ok, true, JSON.stringify(connected));
    const [session] = connected.value.sessions;
    assert.equal(session.deviceId, deviceId);
    assert.equal(session.running, true);
    sessionPid = session.pid;
    assert.ok(running(sessionPid));
    const runs = await until("the fake scrcpy's record", () => {
      const file = path.join(root, "scrcpy-runs.jsonl");
      const lines = fs.existsSync(file) ? fs.readFileSync(file, "utf8").trim().split("\n").filter(Boolean) : [];
      return lines.map((line) => JSON.parse(line)).find((run) => run.pid === sessionPid);
    });
    assert.ok(runs.argv.includes("--max-fps") && runs.argv.includes("30"), JSON.stringify(runs.argv));
    assert.ok(runs.argv.includes(`--serial=127.0.0.1:${device.port}`) || runs.argv.includes(`127.0.0.1:${device.port}`),
      JSON.stringify(runs.argv));
    await lastEvent("session-changed", (payload) => payload.some((info) => info.pid === sessionPid && info.running));
    await lastEvent("device-status", (payload) => payload.statuses?.[deviceId] === "connected");
  });

  await t.test("disconnecting ends the session and the device is idle again", async () => {
    const stopped = await invoke("disconnect_device", { deviceId });
    assert.equal(stopped.ok, true, JSON.stringify(stopped));
    assert.ok(stopped.value.every((info) => !info.running));
    await until("the fake scrcpy to end", () => !running(sessionPid));
    await lastEvent("device-status", (payload) => payload.statuses?.[deviceId] === "idle");
  });

  await t.test("closing the program ends a running session before its last log line", async () => {
    const connected = await invoke("connect_device", { request: { deviceId, args: [] } });
    assert.equal(connected.ok, true, JSON.stringify(connected));
    const pidAtExit = connected.value.sessions.find((info) => info.running).pid;
    await stop();
    await until("the program to end", () => !running(pid), 15000);
    assert.equal(running(pidAtExit), false, "no session outlives the program");
    const log = readLog(logDir).trimEnd();
    assert.match(log, /\[INFO\] \[app\] 应用退出$/);
  });

  await t.test("SIGTERM ends the program the same way", async () => {
    const again = await startDriven(program, env);
    t.after(again.stop);
    const connected = await again.invoke("connect_device", { request: { deviceId, args: [] } });
    assert.equal(connected.ok, true, JSON.stringify(connected));
    const pidAtExit = connected.value.sessions.find((info) => info.running).pid;
    const linesBefore = readLog(logDir).split("\n").length;
    process.kill(again.pid, "SIGTERM");
    await until("the program to end after SIGTERM", () => !running(again.pid), 15000);
    assert.equal(running(pidAtExit), false, "no session outlives the program");
    const tail = readLog(logDir).split("\n").slice(linesBefore - 1).join("\n").trimEnd();
    assert.match(tail, /\[INFO\] \[app\] 应用退出$/);
  });
});
