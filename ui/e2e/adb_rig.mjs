// Debian's real adb server on a free loopback port with the project's fake Android device connected, and
// a runtime directory whose adb reaches that server and whose scrcpy is the scriptable fake.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { exitWithin, freePort, privateEnv, sleep, until } from "./program_harness.mjs";
import { atEnd } from "./flow_ends.mjs";
import { processOf } from "./processes.mjs";

const systemAdb = "/usr/bin/adb";

function run(program, args, env, limitMs = 60000) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    child.stderr.on("data", (chunk) => (out += chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), limitMs);
    child.once("error", reject);
    child.once("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, out });
    });
  });
}

// The server's files go to a home of its own; it is killed by close().
export async function startAdbServer(home) {
  fs.mkdirSync(home, { recursive: true });
  const env = { PATH: process.env.PATH, HOME: home, TMPDIR: home, ANDROID_USER_HOME: home };
  for (let attempt = 0; ; ++attempt) {
    const port = await freePort();
    const started = await run(systemAdb, ["-P", String(port), "start-server"], env);
    if (started.code === 0) {
      const adb = (...args) => run(systemAdb, ["-P", String(port), ...args], env);
      return { port, env, adb, close: () => adb("kill-server") };
    }
    if (attempt === 2) throw new Error(`adb start-server failed: ${started.out}`);
  }
}

// The fake device listening on a free loopback port, connected to the server and listed as "device".
export async function connectFakeDevice(server, program, dir, answers = []) {
  fs.mkdirSync(dir, { recursive: true });
  const portFile = path.join(dir, "port");
  const answersFile = path.join(dir, "answers.json");
  fs.writeFileSync(answersFile, JSON.stringify(answers));
  const device = spawn(program, ["--port", "0", "--port-file", portFile, "--answers", answersFile], { stdio: "ignore" });
  const port = Number(await until("the fake device's port", () => fs.existsSync(portFile) && fs.readFileSync(portFile, "utf8").trim()));
  const serial = `127.0.0.1:${port}`;
  await server.adb("connect", serial);
  await until("the server to list the fake device", async () => (await server.adb("devices")).out.includes(`${serial}\tdevice`));
  const stop = async () => {
    device.kill("SIGTERM");
    await exitWithin(device, 10000).catch(() => {});
  };
  return { port, serial, stop };
}

// adb runs Debian's adb against the server; scrcpy is the fake with its script beside it.
export function makeRuntimeDir(dir, server, fakeScrcpy, script) {
  fs.mkdirSync(dir, { recursive: true });
  const vars = Object.entries(server.env)
    .filter(([name]) => name !== "PATH")
    .map(([name, value]) => `'${name}=${value}'`)
    .join(" ");
  fs.writeFileSync(path.join(dir, "adb"), `#!/bin/sh\nexec env ${vars} ${systemAdb} -P ${server.port} "$@"\n`, { mode: 0o755 });
  fs.copyFileSync(fakeScrcpy, path.join(dir, "scrcpy"));
  fs.chmodSync(path.join(dir, "scrcpy"), 0o755);
  fs.writeFileSync(path.join(dir, "scrcpy.json"), JSON.stringify(script));
  return dir;
}

// Every run the fake scrcpy recorded, in order (it writes one JSON line a run).
export function readRuns(record) {
  if (!fs.existsSync(record)) return [];
  return fs.readFileSync(record, "utf8").trim().split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

// The display size the fake device gives, for the window place of a session beside another.
export const WM_SIZE = [{ command: "wm size", output: "Physical size: 1080x2400\n" }];
const VERSION = { "--version": { stdout: ["scrcpy 5.0.1 <https://github.com/Genymobile/scrcpy>"] } };
const MIRRORING = { stdout: ["INFO: Renderer: opengl"], stayMs: -1 };

// What a device test runs against: the adb server, fake devices listed by it (each in a directory of its
// own under the root, with its answers), a private home whose program reaches that server, and the
// runtime 5.0.1 in it, whose scrcpy is the fake: it answers --version, acts as `modes` says for their
// arguments and as `session` for any other, and records each run. Server and devices end with the test,
// after a program started later (atEnd).
// `scrcpyProcess(pid)` is the fake scrcpy running with that id, or null.
export async function startDeviceRig(t, root, { fakeDevice, fakeScrcpy, devices = { device: WM_SIZE }, modes = {}, session = MIRRORING }) {
  const server = await startAdbServer(path.join(root, "adb-home"));
  atEnd(t, () => server.close());
  const connected = [];
  for (const [name, answers] of Object.entries(devices)) {
    const device = await connectFakeDevice(server, fakeDevice, path.join(root, name), answers);
    atEnd(t, () => device.stop());
    connected.push(device);
  }
  const { env, appData, logDir } = privateEnv(path.join(root, "user"));
  env.ANDROID_ADB_SERVER_PORT = String(server.port);
  const record = path.join(root, "scrcpy-runs.jsonl");
  const runtimeDir = makeRuntimeDir(path.join(appData, "scrcpy-linux-x86_64-v5.0.1"), server, fakeScrcpy, {
    record,
    modes: { ...VERSION, ...modes },
    default: session,
  });
  const scrcpy = fs.realpathSync(path.join(runtimeDir, "scrcpy"));
  const scrcpyProcess = (pid) => processOf(pid, { exe: scrcpy });
  return { server, device: connected[0], devices: connected, env, appData, logDir, record, runtimeDir, runs: () => readRuns(record), scrcpyProcess };
}

export { sleep };
