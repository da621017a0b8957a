// Start-up figures of the real program under X, run side by side with its anchor (a bare GTK window
// with a web view and a trivial page) in the same run: time from process start to the page's first
// contentful paint (the whole interface in the program), the page's own part of it (from its navigation
// to that paint), and the resident memory of the program's own process and of its web process. Goals:
// the interface's first paint at most 1.25 times the anchor's, and its web process at most 30 MiB above
// the anchor's once started.
// The anchor's web process paints as the program's does (on the CPU on a machine without a GPU, see
// src/shell/drawing_policy.hpp); a third subject, the anchor on WebKit's own choice, gives the web
// process's figure beside a window that does not choose.
// All are driven alike through WebKitWebDriver; runs rotate which one goes first.
// Usage: node startup.mjs <program> <anchor> [runs]
import { execFileSync, spawn } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { Builder } = require("selenium-webdriver");

const [program, anchor, runsText = "5"] = process.argv.slice(2);
if (!program || !anchor) throw new Error("usage: startup.mjs <program> <anchor> [runs]");
const runs = Number(runsText);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const nowMs = () => performance.timeOrigin + performance.now();

const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());
const uptimeSeconds = () => Number(fs.readFileSync("/proc/uptime", "utf8").split(" ")[0]);

// The wall-clock time of boot, to well under a millisecond: /proc/uptime counts the boot clock in
// hundredths, so the moment its value turns is the moment the boot clock reaches that value.
function bootEpochMs() {
  const first = uptimeSeconds();
  for (;;) {
    const uptime = uptimeSeconds();
    const now = nowMs();
    if (uptime !== first) return now - uptime * 1000;
  }
}
const bootMs = bootEpochMs();

// A process's start on the wall clock. The kernel gives it in clock ticks of the boot clock, cut down
// to whole ticks; the middle of that tick is within half a tick (5 ms at 100 ticks a second) of it.
function processStartMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootMs + ((Number(fields[19]) + 0.5) * 1000) / ticksPerSecond;
}

function memoryKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)[1]);
  return { rss: field("VmRSS"), peak: field("VmHWM") };
}

function childrenOf(pid) {
  const children = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    const text = fs.readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
    if (text) children.push(...text.split(/\s+/).map(Number));
  }
  return children;
}

// The web content process below pid (its command name is cut to 15 characters by the kernel).
function webProcessOf(pid) {
  const pending = childrenOf(pid);
  while (pending.length > 0) {
    const candidate = pending.shift();
    const name = fs.readFileSync(`/proc/${candidate}/comm`, "utf8").trim();
    if (name.startsWith("WebKitWebProces")) return candidate;
    pending.push(...childrenOf(candidate));
  }
  return null;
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

// The web process may still be writing its shader cache for a moment after the program has gone, so a
// removal that meets new files is tried again.
async function removeDir(dir) {
  for (let attempt = 1; ; ++attempt) {
    try {
      fs.rmSync(dir, { recursive: true, force: true });
      return;
    } catch (error) {
      if (attempt >= 50) throw error;
      await sleep(200);
    }
  }
}

async function oneRun(binary, browserName, extraArgs = []) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-bench-"));
  // No shader cache: each run starts cold anyway, and the web process would go on writing it after exit.
  const env = { ...process.env, MESA_SHADER_CACHE_DISABLE: "true" };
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
      .withCapabilities({ browserName, "webkitgtk:browserOptions": { binary, args: ["--automation", ...extraArgs] } })
      .build();
    const pid = childrenOf(webdriver.pid)[0];
    const paint = await until(() =>
      driver.executeScript(`
        const entry = performance.getEntriesByName("first-contentful-paint")[0];
        return entry ? { at: performance.timeOrigin + entry.startTime, sinceNavigation: entry.startTime } : null;`),
    );
    const paintMs = paint.at;
    await sleep(1000);
    const webPid = webProcessOf(pid);
    const result = {
      firstPaintMs: paintMs - processStartMs(pid),
      pagePaintMs: paint.sinceNavigation,
      own: memoryKiB(pid),
      web: webPid ? memoryKiB(webPid) : { rss: NaN, peak: NaN },
    };
    // The program's page keeps its window until its close hook has quit in order; ending the driver
    // session first would kill the program and leave its web process behind for a while.
    if (browserName === "vantrel") {
      await driver.executeScript("window.vantrel.invoke('plugin:window|close');").catch(() => {});
      await until(async () => !fs.existsSync(`/proc/${pid}`) || /\) Z /.test(fs.readFileSync(`/proc/${pid}/stat`, "utf8")));
    }
    await driver.quit().catch(() => {});
    return result;
  } finally {
    webdriver.kill("SIGTERM");
    await sleep(300);
    await removeDir(root);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (kib) => (kib / 1024).toFixed(1);
const describe = (r) =>
  `first paint ${r.firstPaintMs.toFixed(0)} ms (${r.pagePaintMs.toFixed(0)} ms after navigation), RSS ${mib(r.own.rss)} MiB (peak ${mib(r.own.peak)}), ` +
  `web process RSS ${mib(r.web.rss)} MiB (peak ${mib(r.web.peak)})`;

const subjects = [
  { label: "program", binary: program, browserName: "vantrel", results: [] },
  { label: "anchor", binary: anchor, browserName: "startup-anchor", results: [] },
  { label: "anchor, WebKit's painting", binary: anchor, browserName: "startup-anchor", args: ["--webkit-default-painting"], results: [] },
];
for (let i = 0; i < runs; ++i) {
  const order = [...subjects.slice(i % subjects.length), ...subjects.slice(0, i % subjects.length)];
  for (const subject of order) {
    const result = await oneRun(subject.binary, subject.browserName, subject.args);
    subject.results.push(result);
    console.log(`run ${i + 1} ${subject.label}: ${describe(result)}`);
  }
}

const summary = (results) => ({
  firstPaintMs: median(results.map((r) => r.firstPaintMs)),
  pagePaintMs: median(results.map((r) => r.pagePaintMs)),
  own: { rss: median(results.map((r) => r.own.rss)), peak: median(results.map((r) => r.own.peak)) },
  web: { rss: median(results.map((r) => r.web.rss)), peak: median(results.map((r) => r.web.peak)) },
  total: median(results.map((r) => r.own.rss + r.web.rss)),
});
const [mine, base, webkitPainting] = subjects.map((s) => summary(s.results));
console.log(`median of ${runs}, program: ${describe(mine)}`);
console.log(`median of ${runs}, anchor:  ${describe(base)}`);
console.log(`median of ${runs}, anchor on WebKit's painting: ${describe(webkitPainting)}`);
console.log(
  `ratio program / anchor: first paint ${(mine.firstPaintMs / base.firstPaintMs).toFixed(2)}, ` +
    `own RSS ${(mine.own.rss / base.own.rss).toFixed(2)}, web process RSS ${(mine.web.rss / base.web.rss).toFixed(2)}, ` +
    `both ${(mine.total / base.total).toFixed(2)}`,
);
const paintRatio = mine.firstPaintMs / base.firstPaintMs;
const webExtraMiB = (mine.web.rss - base.web.rss) / 1024;
console.log(`page's own part, navigation to first paint: ratio ${(mine.pagePaintMs / base.pagePaintMs).toFixed(2)}`);
console.log(`first paint goal: at most 1.25 x the anchor; ${paintRatio <= 1.25 ? "met" : "missed"} at ${paintRatio.toFixed(2)}`);
console.log(
  `web process goal: at most +30 MiB over the anchor's; ${webExtraMiB <= 30 ? "met" : "missed"} at ${webExtraMiB >= 0 ? "+" : ""}${webExtraMiB.toFixed(1)} MiB`,
);
const signed = (value) => `${value >= 0 ? "+" : ""}${value.toFixed(1)}`;
console.log(
  `web process beside the anchor on WebKit's painting: ${signed((mine.web.rss - webkitPainting.web.rss) / 1024)} MiB ` +
    `(that anchor ${signed((webkitPainting.web.rss - base.web.rss) / 1024)} MiB over the anchor)`,
);
