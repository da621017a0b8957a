// Start-up figures of the real program under X: time from process start to the page's first
// contentful paint, and the resident memory of the program's own process (the web view's helper
// processes not counted). Drives a build with automation through WebKitWebDriver.
// Usage: node startup.mjs <program> [runs]
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { Builder } = require("selenium-webdriver");

const [program, runsText = "5"] = process.argv.slice(2);
if (!program) throw new Error("usage: startup.mjs <program> [runs]");
const runs = Number(runsText);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const ticksPerSecond = 100; // USER_HZ on Linux
const bootMs = Number(/^btime (\d+)$/m.exec(fs.readFileSync("/proc/stat", "utf8"))[1]) * 1000;

function processStartMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootMs + (Number(fields[19]) * 1000) / ticksPerSecond;
}

function memoryKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)[1]);
  return { rss: field("VmRSS"), peak: field("VmHWM") };
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function until(check, limitMs = 20000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await check().catch(() => null);
    if (value) return value;
    if (Date.now() > deadline) throw new Error("timed out");
    await sleep(50);
  }
}

async function oneRun() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-bench-"));
  const env = { ...process.env };
  for (const [name, dir] of [["HOME", "home"], ["XDG_DATA_HOME", "data"], ["XDG_CACHE_HOME", "cache"], ["XDG_CONFIG_HOME", "config"], ["XDG_RUNTIME_DIR", "run"]]) {
    env[name] = path.join(root, dir);
    fs.mkdirSync(env[name], { mode: 0o700 });
  }
  const port = await freePort();
  const webdriver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { env, stdio: "ignore" });
  try {
    await until(async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok);
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "vantrel", "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } })
      .build();
    const pid = Number(fs.readFileSync(`/proc/${webdriver.pid}/task/${webdriver.pid}/children`, "utf8").trim().split(/\s+/)[0]);
    const paintMs = await until(() =>
      driver.executeScript(`
        const entry = performance.getEntriesByName("first-contentful-paint")[0];
        return entry ? performance.timeOrigin + entry.startTime : null;`),
    );
    await sleep(1000);
    const memory = memoryKiB(pid);
    const result = { firstPaintMs: paintMs - processStartMs(pid), ...memory };
    await driver.quit().catch(() => {});
    return result;
  } finally {
    webdriver.kill("SIGTERM");
    await sleep(300);
    fs.rmSync(root, { recursive: true, force: true });
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = [];
for (let i = 0; i < runs; ++i) {
  const result = await oneRun();
  results.push(result);
  console.log(`run ${i + 1}: first paint ${result.firstPaintMs.toFixed(0)} ms, RSS ${(result.rss / 1024).toFixed(1)} MiB, peak ${(result.peak / 1024).toFixed(1)} MiB`);
}
console.log(
  `median of ${runs}: first paint ${median(results.map((r) => r.firstPaintMs)).toFixed(0)} ms, ` +
    `RSS ${(median(results.map((r) => r.rss)) / 1024).toFixed(1)} MiB, peak ${(median(results.map((r) => r.peak)) / 1024).toFixed(1)} MiB`,
);
