// Running the real program for end-to-end tests and benchmarks: a private home for it, its log, free
// loopback ports, and a WebKitWebDriver session driving its main web view (a build with automation).
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Builder, By } from "selenium-webdriver";
import { restoreSnapshot, takeSnapshot } from "./folder_snapshot.mjs";
import { endProcessesMentioning, killAll, processOf } from "./processes.mjs";
import { sleep, until, USUAL_LIMIT_MS } from "./waiting.mjs";

export { sleep, until };

// A private home, data, cache and runtime directory, as a user of its own would have. Proxy variables
// are dropped so that loopback traffic stays on loopback.
export function privateEnv(root) {
  const dirs = {};
  for (const name of ["home", "data", "cache", "config", "runtime"]) {
    dirs[name] = path.join(root, name);
    fs.mkdirSync(dirs[name], { recursive: true, mode: 0o700 });
  }
  const env = { ...process.env };
  for (const name of Object.keys(env)) {
    if (/^(https?|all|ftp)_proxy$/i.test(name)) delete env[name];
  }
  return {
    env: {
      ...env,
      NO_PROXY: "127.0.0.1,localhost",
      HOME: dirs.home,
      XDG_DATA_HOME: dirs.data,
      XDG_CACHE_HOME: dirs.cache,
      XDG_CONFIG_HOME: dirs.config,
      XDG_RUNTIME_DIR: dirs.runtime,
      // The web process would go on writing shader caches for a moment after the program has gone.
      MESA_SHADER_CACHE_DISABLE: "true",
    },
    appData: path.join(dirs.data, "Vantrel2"),
    logDir: path.join(dirs.data, "Vantrel2", "logs"),
  };
}

// Removes a test's directory when the test process ends. A process of the program's that is still
// winding down may add a file meanwhile; a leftover temporary directory fails no test.
export function removeOnExit(root) {
  process.on("exit", () => {
    try {
      fs.rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    } catch (error) {
      console.warn(`left ${root} behind: ${error.message}`);
    }
  });
}

// The temporary directories made here, by their real paths: a start of the program keeps its files in
// folders inside them.
const madeRoots = new Set();

// A temporary directory of the test file's own ("vantrel-e2e-<name>-..."), removed when it ends. Under
// the test suite it is also noted in the suite's list (VANTREL_E2E_ROOTS), whose end finds no process
// left that names it, even of a test file killed at its time limit.
export function tempRoot(name) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `vantrel-e2e-${name}-`));
  removeOnExit(root);
  madeRoots.add(fs.realpathSync(root));
  if (process.env.VANTREL_E2E_ROOTS) fs.appendFileSync(process.env.VANTREL_E2E_ROOTS, `${root}\n`);
  return root;
}

const within = (inner, outer) => {
  const relative = path.relative(outer, inner);
  return relative === "" || (relative !== ".." && !relative.startsWith(`..${path.sep}`) && !path.isAbsolute(relative));
};

// The folders a start writes to: the environment's home, data, configuration, cache and runtime folders,
// each inside a temporary directory made here (privateEnv in a tempRoot); one inside another is taken
// with it. A start made again puts them back as they were, so an environment that names any other
// folder is refused: that is somebody else's to keep. What else lies in the temporary directory (an adb
// server's home, a fake device's files) is the test's, and is left alone.
const STARTS_WRITE_TO = ["HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"];
function ownFoldersOf(env) {
  const folders = STARTS_WRITE_TO.map((name) => {
    let real = null;
    try {
      real = fs.realpathSync(env[name] ?? "");
    } catch {
      // Refused below.
    }
    if (!real || ![...madeRoots].some((root) => within(real, root))) {
      throw new Error(
        `startDriven: ${name} must be a folder inside a temporary directory the harness made (privateEnv in a ` +
          `tempRoot), not ${JSON.stringify(env[name])}; it would be put back as it was should the start be made again`,
      );
    }
    return real;
  });
  return [...new Set(folders)].filter((folder, _, all) => !all.some((other) => other !== folder && within(folder, other)));
}

export function readLog(logDir) {
  if (!fs.existsSync(logDir)) return "";
  return fs
    .readdirSync(logDir)
    .sort()
    .map((name) => fs.readFileSync(path.join(logDir, name), "utf8"))
    .join("");
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// One request on loopback as the outside remote-control client sends it: no Origin and no body, with
// exactly the headers given (Node adds only Host and Connection) and the bearer token when one is given.
export function request(method, baseUrl, pathname, { headers = {}, token, limitMs = 10000 } = {}) {
  const url = new URL(pathname, baseUrl);
  const sentHeaders = token === undefined ? headers : { ...headers, Authorization: `Bearer ${token}` };
  return new Promise((resolve, reject) => {
    const sent = http.request(
      { host: url.hostname, port: url.port, path: url.pathname + url.search, method, headers: sentHeaders, timeout: limitMs },
      (response) => {
        let body = "";
        response.setEncoding("utf8");
        response.on("data", (chunk) => (body += chunk));
        response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body }));
      },
    );
    sent.on("timeout", () => sent.destroy(new Error("request timed out")));
    sent.on("error", reject);
    sent.end();
  });
}

export function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once("exit", (code, signal) => resolve({ code, signal }));
  });
}

export async function exitWithin(child, limitMs = 60000) {
  let timer;
  const limit = new Promise((resolve) => (timer = setTimeout(() => resolve(null), limitMs)));
  const result = await Promise.race([exited(child), limit]);
  clearTimeout(timer);
  if (!result) {
    child.kill("SIGKILL");
    throw new Error(`process ${child.pid} still running after ${limitMs} ms`);
  }
  return result;
}

// The last part of what a stream carries, kept without holding the test process open.
function keepTail(stream, limit = 16384) {
  let text = "";
  stream.setEncoding("utf8");
  stream.on("data", (chunk) => (text = (text + chunk).slice(-limit)));
  stream.unref();
  return () => text;
}

// The driver starts the program through this script, which writes how the program ended: the driver
// itself never answers a session request whose program is gone.
const reportExit = fileURLToPath(new URL("./report_exit.sh", import.meta.url));

// Each start's status file, in a directory of the test process's own that goes when it ends: the
// script may still be writing when a stop returns.
let statusRoot;
function statusFileForStart() {
  statusRoot ??= tempRoot("driven");
  return path.join(fs.mkdtempSync(path.join(statusRoot, "start-")), "status");
}

function readStatus(file) {
  try {
    const text = fs.readFileSync(file, "utf8").trim();
    return text === "" ? null : Number(text);
  } catch {
    return null;
  }
}

// The start script's note beside the status file: its own id and the program's.
function readIds(statusFile) {
  try {
    const [script, program] = fs.readFileSync(`${statusFile}.ids`, "utf8").trim().split(" ").map(Number);
    return program > 0 ? { script, program } : null;
  } catch {
    return null;
  }
}

// Starts WebKitWebDriver and the program under it with the environment; gives the driver, the program
// (a ProcessRef), an `invoke(command, args)` through the page's bridge and `stop()`, which ends the
// driver, the start script and the program, and returns once every process of the start has ended
// (failing, with their names, where any had to be killed after a grace); a second call gives the first
// one's outcome. A driver or a program that ends before the session begins fails the start at
// once, with its exit status and what it wrote on standard error (the program writes to the driver's);
// one that runs on without a session fails it after `sessionLimitMs`. A failed start leaves no process
// of its own behind. A program that could not take the inspector port the driver gave it is started
// again, three times at most, and the start made again finds the folders as the first one found them.
// The environment's home and data folders must lie in temporary directories made here (privateEnv in a
// tempRoot).
export async function startDriven(program, env, options = {}) {
  // The driver hands the program an inspector port it found free and let go; on a busy machine another
  // socket may take it first, and the program then never answers the driver. Only that start is made
  // again, with a new driver and port, once what the first program wrote (its start in the log, its
  // storage) is undone: the flow must not tell the two apart.
  const folders = ownFoldersOf(env).map(takeSnapshot);
  for (let attempt = 1; ; attempt++) {
    try {
      return await startDrivenOnce(program, env, options);
    } catch (error) {
      if (!error.inspectorPortLost || attempt === 3) throw error;
      for (const folder of folders) restoreSnapshot(folder);
    }
  }
}

// WebKit's own words, which it writes untranslated; the system's reason that follows them is translated
// on other locales. An address WebKit could not read is no port lost.
const INSPECTOR_PORT_LOST = /Failed to start remote inspector server on \S+: (?!invalid address$)/m;

// The variable each start's processes carry, the driver's and everything begun under it: the program's
// web processes and any server or session it starts.
const START_VARIABLE = "VANTREL_E2E_START";

async function startDrivenOnce(program, env, { sessionLimitMs = 120000 }) {
  const port = await freePort();
  const statusFile = statusFileForStart();
  const variable = `${START_VARIABLE}=${path.dirname(statusFile)}`;
  const webdriver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...env, [START_VARIABLE]: path.dirname(statusFile) },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const stderr = keepTail(webdriver.stderr);
  const failed = (what) => new Error(`${what}; its standard error:\n${stderr() || "(nothing)"}`);
  // Node has not waited for the driver yet, so its id is still its own.
  const driverRunning = () => webdriver.exitCode === null && webdriver.signalCode === null;
  const server = `http://127.0.0.1:${port}`;

  // The start script and the program, once the script has named them: each carries this start's
  // variable, so neither id can be another process's, even once the driver has gone.
  let script = null;
  let app = null;
  const takeProcesses = () => {
    if (app) return;
    const ids = readIds(statusFile);
    const started = ids && processOf(ids.script, { variable });
    const ran = started && processOf(ids.program, { parent: ids.script, variable });
    if (ran) [script, app] = [started, ran];
  };
  // Ends the driver and kills the start script and the program, whatever stage the start reached: the
  // driver kills what it started only when a session ends well, and the program would hold the
  // single-instance lock against the next start. Both carry the start's variable, so the sweep of the
  // start's processes that follows each call waits for them to be gone.
  const endAll = async () => {
    takeProcesses();
    webdriver.kill("SIGTERM");
    await exitWithin(webdriver, 10000).catch(() => {});
    script?.signal("SIGKILL");
    app?.signal("SIGKILL");
  };

  let driver;
  let starting = true;
  try {
    await until("WebKitWebDriver", async () => {
      if (!driverRunning()) throw failed(`WebKitWebDriver ended with ${webdriver.exitCode ?? webdriver.signalCode} before its session began`);
      try {
        return (await fetch(`${server}/status`)).ok;
      } catch {
        return false;
      }
    });
    const session = new Builder()
      .usingServer(server)
      .withCapabilities({
        browserName: "vantrel",
        "webkitgtk:browserOptions": { binary: reportExit, args: [statusFile, program, "--automation"] },
      })
      .build();
    // Refused once the start has failed otherwise: nobody waits for it then.
    session.catch(() => {});
    const sessionDeadline = Date.now() + sessionLimitMs;
    const programEnded = (async () => {
      while (starting) {
        takeProcesses();
        const status = readStatus(statusFile);
        if (status !== null) {
          // What it wrote is in the pipe before its status is in the file: one more read of the pipe.
          await new Promise((resolve) => setImmediate(resolve));
          throw failed(`the program ended with ${status} before its session began`);
        }
        if (INSPECTOR_PORT_LOST.test(stderr())) {
          throw Object.assign(failed("the program could not listen on the inspector port the driver gave it"), { inspectorPortLost: true });
        }
        if (Date.now() > sessionDeadline) throw failed(`the program began no session in ${sessionLimitMs} ms`);
        await sleep(100);
      }
      return new Promise(() => {});
    })();
    driver = await Promise.race([session, programEnded]);
    // The session has begun, so the program runs, unless it has ended just now.
    const ended = await until("the program's process", () => {
      takeProcesses();
      if (app?.running()) return { running: true };
      const status = readStatus(statusFile);
      if (status !== null) return { status };
      // A start script that is gone as well was killed, and writes no status.
      if (app && !script.running()) return { status: "its start script killed" };
      return null;
    });
    if (!ended.running) throw failed(`the program ended with ${ended.status} as its session began`);
  } catch (error) {
    await driver?.quit().catch(() => {});
    await endAll();
    // A driver that ended as it started the script, or a program killed before it had named its own, is
    // not known by id: whatever runs under this start goes as well.
    const cleanUpFailed = await killAll([variable], `the processes of the failed start ${variable}`).then(() => null, (failure) => failure);
    // The start's own error stays the one told. A start whose processes could not all be ended is not
    // made again: what is left of it would meet the next.
    if (cleanUpFailed) throw new Error(`${error.message}\nthen ending its processes failed: ${cleanUpFailed.message}`, { cause: error });
    throw error;
  } finally {
    starting = false;
  }
  // A script that waits on the core (a batch of commands, each a durable write) shares a loaded disk.
  await driver.manage().setTimeouts({ script: 120000 });
  const invoke = (command, args) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.vantrel.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error }));`,
      command,
      args ?? {},
    );
  // The next start must not meet this program still holding its single-instance lock, nor anything of
  // this start still writing to the folders it will take as they are: the program's web processes end a
  // moment after it, and what it started must end with it. What is left after the grace is killed and
  // named. Flows stop the program where they are done with it and again when the test ends, long after
  // its id may have passed on, so the work is done once.
  let stopping = null;
  const stop = () =>
    (stopping ??= (async () => {
      await driver.quit().catch(() => {});
      await endAll();
      await endProcessesMentioning([variable], `the processes of the start ${variable}`, USUAL_LIMIT_MS);
    })());
  return { driver, app, invoke, stop };
}

// Closes the main window as its close button does: the page's close hook quits the program in order
// (with close-to-tray off). Ending the WebKitWebDriver session instead would kill the program.
export async function closeMainWindow(driver, app, limitMs = 60000) {
  // The page goes with the window, so the script's own answer may never come back.
  await driver.executeScript("window.vantrel.invoke('plugin:window|close');").catch(() => {});
  await until("the program to end", () => !app.running(), limitMs);
}

// XPath text literal for any text (quotes of both kinds allowed).
export function xpathLiteral(text) {
  if (!text.includes("'")) return `'${text}'`;
  return `concat('${text.split("'").join(`', "'", '`)}')`;
}

// Generous: on a loaded machine the web view may draw nothing for many seconds after the window shows.
export const PAGE_DRAWN_LIMIT_MS = 45000;

// Elements of the driven window found as a user sees them: only a displayed one counts.
export function finders(driver) {
  const visible = async (xpath) => {
    for (const element of await driver.findElements(By.xpath(xpath))) {
      if (await element.isDisplayed().catch(() => false)) return element;
    }
    return null;
  };
  const waitFor = (what, xpath, limitMs = PAGE_DRAWN_LIMIT_MS) => until(what, () => visible(xpath), limitMs);
  // A click that finds its element again when the page has drawn it anew in the meantime.
  const clickOn = (what, xpath) =>
    until(`a click on ${what}`, async () => {
      const element = await visible(xpath);
      if (!element || !(await element.isEnabled().catch(() => false))) return false;
      // A blocked button may keep its focus (aria-disabled) and then ignores a click.
      if ((await element.getAttribute("aria-disabled").catch(() => null)) === "true") return false;
      return element.click().then(() => true, () => false);
    }, PAGE_DRAWN_LIMIT_MS);
  return { visible, waitFor, clickOn };
}
