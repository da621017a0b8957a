// End-to-end runs of the program's end while it mirrors, against Debian's real adb server with two of the
// project's fake devices: a hang-up (the terminal closed, the user logged out) ends it in order, and a
// start still waiting on its device when the window closes gives up instead of opening a window later;
// devices deleted just before a quit stay deleted, however far their session stops got; a program
// started with hang-ups ignored (nohup) outlives one.
// Usage: node exit.e2e.mjs <program> <fake_android_device> <fake_scrcpy>
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { startDeviceRig } from "./adb_rig.mjs";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { exitWithin, privateEnv, readLog, startDriven, until } from "./program_harness.mjs";

const [program, fakeDevice, fakeScrcpy] = process.argv.slice(2);
if (!fakeScrcpy) throw new Error("usage: exit.e2e.mjs <program> <fake_android_device> <fake_scrcpy>");

const root = flowRoot("exit");

// Whatever the tests find, no fake scrcpy they started outlives them.
const sessionProcesses = new Set();
process.on("exit", () => {
  for (const session of sessionProcesses) session.signal("SIGKILL");
});

test("the program's end leaves no mirror window behind", async (t) => {
  const { devices, env, appData, logDir, runtimeDir, runs: scrcpyRuns, scrcpyProcess } = await startDeviceRig(t, root, {
    fakeDevice,
    fakeScrcpy,
    devices: { first: [], second: [] },
    // A mirror window that ignores the polite close and has to be killed.
    modes: {
      "--window-title=stubborn": { stdout: ["INFO: Renderer: opengl"], stayMs: -1, onTerm: "trap" },
      // The same, saying so on its output each time it is asked to close.
      "--window-title=noting": { stdout: ["INFO: Renderer: opengl"], stayMs: -1, onTerm: "note" },
    },
  });
  const lastLogLine = () => readLog(logDir).trimEnd().split("\n").at(-1);

  const ids = [];
  // The program, with both devices configured and listed idle.
  const startProgram = async () => {
    const driven = await startDriven(program, env);
    atEnd(t, driven.stop);
    if (ids.length === 0) {
      for (const device of devices) {
        const added = await driven.invoke("add_device", {
          device: { id: "", alias: `Fake ${device.port}`, kind: "wifi", serial: "", ip: "127.0.0.1", port: device.port },
        });
        assert.equal(added.ok, true, JSON.stringify(added));
        ids.push(added.value.devices.find((stored) => stored.port === device.port).id);
      }
    }
    await until("both devices idle", async () => {
      const statuses = (await driven.invoke("get_device_status")).value.statuses;
      return ids.every((id) => statuses[id] === "idle");
    });
    return driven;
  };
  const connect = async (invoke, deviceId, args) => {
    const connected = await invoke("connect_device", { request: { deviceId, args } });
    assert.equal(connected.ok, true, JSON.stringify(connected));
    const { pid } = connected.value.sessions.find((info) => info.deviceId === deviceId && info.running);
    const session = scrcpyProcess(pid);
    assert.ok(session, `no fake scrcpy runs as ${pid}`);
    sessionProcesses.add(session);
    // Running is not yet ready: the fake records its run once it has set up its signal handling, and a
    // close asked of it before then would end it as a plain SIGTERM does.
    await until(`scrcpy ${pid}'s record`, () => scrcpyRuns().some((run) => run.pid === pid));
    return session;
  };

  await t.test("a hang-up with two sessions running ends the program in order", async () => {
    const { app, invoke } = await startProgram();
    const sessions = [await connect(invoke, ids[0], []), await connect(invoke, ids[1], ["--window-title=stubborn"])];

    assert.ok(app.signal("SIGHUP"), "the program runs");
    await until("the program to end after SIGHUP", () => !app.running());
    for (const session of sessions) assert.equal(session.running(), false, `scrcpy ${session.pid} outlived the program`);
    assert.match(lastLogLine(), /\[INFO\] \[app\] 应用退出$/);
  });

  await t.test("a start still probing its device when the window closes opens no window", async (probing) => {
    const { app, invoke, driver } = await startProgram();
    const first = await connect(invoke, ids[0], []);
    const mirrorRuns = () => scrcpyRuns().filter((run) => run.argv.includes("-s"));
    const runsBefore = mirrorRuns().length;

    // The second window needs the device's display size for its place beside the first; the runtime's
    // adb holds that probe long enough for the window to close meanwhile.
    const adb = path.join(runtimeDir, "adb");
    const probeStarted = path.join(root, "probe-started");
    const wrapper = fs.readFileSync(adb, "utf8");
    fs.writeFileSync(adb, wrapper.replace("#!/bin/sh\n", `#!/bin/sh\ncase "$*" in *dumpsys*) : > '${probeStarted}'; sleep 20;; esac\n`));
    probing.after(() => fs.writeFileSync(adb, wrapper));
    await driver.executeScript(
      "window.vantrel.invoke('connect_device', arguments[0]).catch(() => {});",
      { request: { deviceId: ids[1], args: [] } },
    );
    await until("the display probe", () => fs.existsSync(probeStarted));

    // The page goes with the window, so the script's own answer may never come back.
    await driver.executeScript("window.vantrel.invoke('plugin:window|destroy');").catch(() => {});
    await until("the program to end", () => !app.running());
    assert.equal(first.running(), false, "the running session outlived the program");
    const late = mirrorRuns().slice(runsBefore);
    for (const run of late) {
      const session = scrcpyProcess(run.pid);
      if (session) sessionProcesses.add(session);
    }
    assert.deepEqual(late.map((run) => run.argv), [], "a mirror window was opened after the exit began");
    assert.match(lastLogLine(), /\[INFO\] \[app\] 应用退出$/);
  });

  // Both deletes are still waiting out their sessions' grace when the quit comes. Last: it deletes the
  // devices the others use.
  await t.test("devices deleted just before a quit are not in the configuration it saves", async () => {
    const { app, invoke, driver } = await startProgram();
    const sessions = [];
    for (const id of ids) sessions.push(await connect(invoke, id, ["--window-title=noting"]));
    await driver.executeScript(
      "for (const id of arguments[0]) window.vantrel.invoke('delete_device', { id }).catch(() => {});",
      ids,
    );
    await until("both sessions asked to close", () => (readLog(logDir).match(/\] SIGTERM$/gm) ?? []).length >= 2);
    assert.ok(app.signal("SIGTERM"), "the program runs");
    await until("the program to end after SIGTERM", () => !app.running());
    for (const session of sessions) assert.equal(session.running(), false, `scrcpy ${session.pid} outlived the program`);
    const saved = JSON.parse(fs.readFileSync(path.join(appData, "config.json"), "utf8"));
    assert.deepEqual(saved.devices.map((device) => device.id), [], "a deleted device is back in config.json");
    assert.deepEqual(saved.deviceList.manualOrder, []);
    assert.match(lastLogLine(), /\[INFO\] \[app\] 应用退出$/);
  });
});

test("a program started under nohup outlives a hang-up and still ends in order when asked", async () => {
  const { env, logDir } = privateEnv(path.join(root, "nohup"));
  // As nohup starts it: SIGHUP ignored before the program runs.
  const started = spawn("/bin/sh", ["-c", 'trap "" HUP; exec "$0"', program], { env, stdio: "ignore" });
  try {
    // The set-up writes this line after the exit's signal handlers are in place.
    await until("the start line", () => readLog(logDir).includes("[INFO] [app] 应用启动 v"));
    const ignored = fs.readFileSync(`/proc/${started.pid}/status`, "utf8").match(/^SigIgn:\s*([0-9a-f]+)$/m);
    assert.ok(ignored, "no SigIgn line");
    assert.equal(BigInt(`0x${ignored[1]}`) & 1n, 1n, "the program no longer ignores SIGHUP");

    started.kill("SIGHUP");
    // A second launch is taken over by the program after the hang-up: it is still there and serving.
    const second = spawn(program, [], { env, stdio: "ignore" });
    assert.deepEqual(await exitWithin(second), { code: 0, signal: null });
    await until("the program to present its window", () => readLog(logDir).includes("主窗口前台化（再次启动）"));
    assert.deepEqual([started.exitCode, started.signalCode], [null, null], "the hang-up ended the program");
    assert.doesNotMatch(readLog(logDir), /应用退出/);

    started.kill("SIGTERM");
    assert.deepEqual(await exitWithin(started), { code: 0, signal: null });
    assert.match(readLog(logDir).trimEnd(), /\[INFO\] \[app\] 应用退出$/);
  } finally {
    if (started.exitCode === null && started.signalCode === null) started.kill("SIGKILL");
  }
});
