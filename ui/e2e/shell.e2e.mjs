// End-to-end checks of the real program under X: WebKitWebDriver drives its main web view (a build
// with automation), then plain runs check the single instance and a clean exit.
// Usage: node shell.e2e.mjs <program> <display_probe> <screenshot dir>
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { exitWithin, privateEnv, readLog, sleep, startDriven, until } from "./program_harness.mjs";

const [program, displayProbe, screenshotDir] = process.argv.slice(2);
if (!program || !displayProbe || !screenshotDir) {
  throw new Error("usage: shell.e2e.mjs <program> <display_probe> <screenshot dir>");
}

// What the display server answers of its windows (see display_probe.cpp): which process's window holds
// the input focus, and whether a process shows a window.
const askDisplay = (...args) => execFileSync(displayProbe, args, { encoding: "utf8", timeout: 60000 }).trim();

const root = flowRoot("shell");

test("the program under WebKitWebDriver", async (t) => {
  const { env, logDir } = privateEnv(path.join(root, "driven"));
  const { driver, app, invoke, stop } = await startDriven(program, env);
  atEnd(t, stop);

  await t.test("shows the embedded interface", async () => {
    assert.equal(await driver.getTitle(), "Vantrel");
    assert.equal(await driver.getCurrentUrl(), "vantrel://app/index.html");
    // The page opens on the devices page, in whichever of its two languages the system asks for.
    const title = await until("the page's title", () =>
      driver.executeScript("return document.querySelector('header h1')?.textContent.trim()"),
    );
    assert.ok(["设备", "Devices"].includes(title), title);
  });

  await t.test("answers every call once, refusing operations off the allow list", async () => {
    assert.deepEqual(await invoke("plugin:app|version"), { ok: true, value: "2.7.0" });
    assert.deepEqual(await invoke("plugin:window|is_decorated"), { ok: true, value: false });
    assert.deepEqual(await invoke("plugin:window|set_focus"), { ok: false, error: "plugin:window|set_focus not allowed" });
    assert.deepEqual(await invoke("plugin:window|maximize"), { ok: false, error: "plugin:window|maximize not allowed" });
    assert.deepEqual(await invoke("plugin:window|toggle_maximize"), { ok: true, value: null });
    assert.deepEqual(await invoke("plugin:window|toggle_maximize"), { ok: true, value: null });
    assert.deepEqual(await invoke("Get_config"), { ok: false, error: "Command Get_config not found" });
    assert.deepEqual(await invoke("plugin:webview|set_webview_zoom", { value: "big" }), {
      ok: false,
      error: "invalid args `value` for command `set_webview_zoom`: expected a positive number",
    });
    assert.deepEqual(await invoke("plugin:webview|set_webview_zoom", { value: 1 }), { ok: true, value: null });
  });

  await t.test("delivers window events to the page's listeners", async () => {
    await driver.executeScript(`
      window.seenSizes = [];
      window.vantrel.listen("vantrel://resized", (event) => window.seenSizes.push(event.payload));`);
    await driver.manage().window().setRect({ width: 1240, height: 810 });
    const size = await until("the resize event on the page", () =>
      driver.executeScript("return window.seenSizes.find((s) => s.width === 1240 && s.height === 810)"),
    );
    assert.deepEqual(size, { width: 1240, height: 810 });
    // The window never gets smaller than 1000 x 720.
    await driver.manage().window().setRect({ width: 600, height: 400 });
    const smallest = await until("the window to settle at its minimum", async () => {
      const rect = await driver.manage().window().getRect();
      return rect.width !== 1240 ? rect : null;
    });
    assert.deepEqual([smallest.width, smallest.height], [1000, 720]);
  });

  await t.test("serves its assets with their types and the content security policy", async () => {
    const answers = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const probe = (url) => fetch(url).then((r) => r.text().then((body) => ({
        status: r.status, type: r.headers.get("content-type"),
        csp: r.headers.get("content-security-policy"), length: body.length })));
      Promise.all(["/index.html", "/no/such/file.js"].map(probe)).then(done, (e) => done(String(e)));`);
    assert.equal(answers[0].status, 200);
    assert.match(answers[0].type, /^text\/html/);
    assert.match(answers[0].csp, /default-src 'self'/);
    assert.equal(answers[1].status, 404);
    assert.match(answers[1].csp, /default-src 'self'/);
  });

  await t.test("refuses to navigate away from its own origin", async () => {
    await driver.executeScript("window.location.href = 'http://127.0.0.1:9/';");
    await sleep(500);
    assert.equal(await driver.getCurrentUrl(), "vantrel://app/index.html");
  });

  await t.test("takes a screenshot of the window", async () => {
    fs.mkdirSync(screenshotDir, { recursive: true });
    const png = Buffer.from(await driver.takeScreenshot(), "base64");
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    fs.writeFileSync(path.join(screenshotDir, "main-window.png"), png);
  });

  await t.test("hands a close request to the page, whose close hook quits the program", async () => {
    // The page's own window.close() takes the way of the window's close button.
    await driver.executeScript("window.close();");
    await until("the program to end", () => !app.running());
    assert.match(readLog(logDir).trimEnd(), /\[INFO\] \[app\] 应用退出$/);
  });

  await stop();
});

test("a second launch hands over to the running program", async (t) => {
  const { env, logDir } = privateEnv(path.join(root, "plain"));
  // A broken configuration is reported and left as it is; the program starts with the defaults.
  const configFile = path.join(env.XDG_DATA_HOME, "Vantrel2", "config.json");
  fs.mkdirSync(path.dirname(configFile), { recursive: true });
  fs.writeFileSync(configFile, "{ broken");
  const first = spawn(program, [], { env, stdio: "ignore" });
  try {
    await until("the first program's start line", () => readLog(logDir).includes("应用启动 v2.7.0"));
    await until("the configuration warning", () => readLog(logDir).includes("[WARN] [config] 读取配置失败，按出厂默认启动："));
    assert.equal(fs.readFileSync(configFile, "utf8"), "{ broken");
    // Once the page has shown the window, the focus goes back to the root: only the second launch can
    // give it to the window.
    await until("the first program's window to show", () => askDisplay("shown", String(first.pid)) === "yes");
    assert.equal(askDisplay("release-focus"), "none");

    const second = spawn(program, ["--from-test", "x y"], { env, stdio: "ignore", cwd: root });
    assert.deepEqual(await exitWithin(second), { code: 0, signal: null });

    const log = await until("the first program to present its window", () => {
      const text = readLog(logDir);
      return text.includes("主窗口前台化（再次启动）") ? text : null;
    });
    assert.ok(log.includes(`再次启动：启动参数 ["--from-test", "x y"]，工作目录 ${JSON.stringify(root)}`), log);
    // With nothing else holding the focus the window takes it, at once or once pinned on top; the line
    // says which, and is a warning where the focus had not come by the end of the program's own wait.
    const presented = /\[(INFO|WARN)\] \[app\] 主窗口前台化（再次启动）：focused=(true|false)，置顶兜底=(true|false)/.exec(log);
    assert.ok(presented, log);
    assert.equal(presented[1] === "INFO", presented[2] === "true", presented[0]);
    // The display server decides: the window must hold the focus, later than the line at the most.
    const asked = Date.now();
    await until("the first program's window to hold the input focus", () => askDisplay("focus") === String(first.pid));
    if (presented[2] !== "true" || presented[3] !== "false") {
      t.diagnostic(`not focused at once: ${presented[0]}; the display server saw the focus ${Date.now() - asked} ms after the line`);
    }
    assert.equal(log.split("应用启动 v2.7.0").length - 1, 1, "the second launch must not start up");

    // A first program that lives but takes no launch (stopped here) is not joined by a second one: the
    // launch says so and ends.
    first.kill("SIGSTOP");
    try {
      const third = spawn(program, ["--while-stopped"], { env, stdio: ["ignore", "ignore", "pipe"] });
      let errors = "";
      third.stderr.on("data", (chunk) => (errors += chunk));
      assert.deepEqual(await exitWithin(third), { code: 1, signal: null });
      assert.match(errors, /the running instance did not take this launch/);
    } finally {
      first.kill("SIGCONT");
    }
    assert.equal(readLog(logDir).split("应用启动 v2.7.0").length - 1, 1, "no second program may start");

    first.kill("SIGTERM");
    assert.deepEqual(await exitWithin(first), { code: 0, signal: null });
  } finally {
    if (first.exitCode === null) first.kill("SIGKILL");
  }
});

// The program starts for whatever else it is given: a temporary directory that does not exist is no
// reason to fail, and switches that GTK would act on are not GTK's.
test("starts whatever else it is given", async (t) => {
  const cases = [
    { name: "missing TMPDIR", args: [], env: { TMPDIR: "/nonexistent-dir" } },
    { name: "a display switch", args: ["--display=:999"], env: {} },
    { name: "window class switches", args: ["--name=other", "--class=Other", "--gtk-debug=all"], env: {} },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { env, logDir } = privateEnv(path.join(root, "switches", c.name.replaceAll(" ", "-")));
      const child = spawn(program, c.args, { env: { ...env, ...c.env }, stdio: ["ignore", "ignore", "pipe"] });
      // What the program says on standard error names the cause should it end early.
      let stderr = "";
      child.stderr.setEncoding("utf8").on("data", (text) => (stderr += text));
      try {
        await until("the start line", () => readLog(logDir).includes("应用启动 v2.7.0") || child.exitCode !== null);
        assert.equal(child.exitCode, null, `the program ended with ${child.exitCode}: ${stderr}`);
        child.kill("SIGTERM");
        assert.deepEqual(await exitWithin(child), { code: 0, signal: null });
      } finally {
        if (child.exitCode === null) child.kill("SIGKILL");
      }
    });
  }
});
