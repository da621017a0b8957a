// Page tests of the built interface in headless Chromium: the built page served from loopback with the
// program's content security policy, the fake host injected before the page's own scripts, and
// helpers to act like a user, read what the fake host received, run axe and write screenshots.
//
// One harness (one browser, one server) per test file; each `open` is a fresh browser context, so
// local storage and the fake host start anew while the browser is reused.
// Environment: VANTREL_UI_DIST (the built page), VANTREL_SCREENSHOTS (where screenshots go),
// VANTREL_CHROMIUM (the browser, /usr/bin/chromium by default).
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.dirname(here);
const require = createRequire(import.meta.url);

// The header the program sends with every asset (src/shell/asset_server.hpp), written out here so that
// the page is tested under the policy it runs under.
export const CONTENT_SECURITY_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; " +
  "font-src 'self' data:; connect-src 'self'; media-src 'none'; object-src 'none'; " +
  "frame-src 'none'; child-src 'none'; worker-src 'none'; base-uri 'none'; form-action 'none'; " +
  "frame-ancestors 'none'";

// Debian's Chromium, unless the build found it elsewhere.
const CHROMIUM = process.env.VANTREL_CHROMIUM ?? "/usr/bin/chromium";
const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// The smallest window the program allows, and a roomy one.
export const MIN_VIEWPORT = { width: 1000, height: 720 };
export const LARGE_VIEWPORT = { width: 1440, height: 900 };

export const SCALES = ["100", "115", "130", "150"];

// What the frame logs to the console on purpose (each failure it catches has its own text). A console
// error that starts with none of these, an uncaught exception, a refused load or a failed request
// fails the test.
export const FRAME_LOG_TEXTS = [
  "显示窗口失败（将由兜底期限显示）",
  "注册关窗保存钩子失败",
  "读取托盘状态失败",
  "初始化本地控制状态失败",
  "订阅托盘退出事件失败",
  "读取窗口装饰状态失败，将不呈现自绘标题栏",
  "读取窗口最大化状态失败",
  "订阅窗口尺寸变化失败，最大化状态将不再自动同步",
  "加载设备状态失败",
  "加载会话列表失败",
  "加载代理地址列表失败",
  "读取应用版本失败",
  "检测运行环境失败",
  "同步托盘菜单文案失败",
  "迁移配置取值后回写失败",
  "加载配置失败",
  "读取配置文件状态失败",
  "保存配置失败",
  "收进托盘失败，改为退出",
  "清除托盘隐藏状态失败",
  "标记应用退出中失败",
  "销毁窗口失败，改为请求原生关闭",
  "关闭窗口失败",
  "把主窗口带回前台失败",
  "最小化窗口失败",
  "切换窗口最大化失败",
  "拖动窗口失败",
  "设置界面缩放失败",
  "读取本机字体失败",
];

// A deadline, not a speed check: CI runs these pages beside the real-window tests on a busy machine.
const WAIT_LIMIT_MS = 30000;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function until(what, check, limitMs = WAIT_LIMIT_MS) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

// The fake host and the testing modules, bundled once per harness: an IIFE for the page (defining
// `window.vantrelTesting`) and an ES module for the tests.
async function bundleTesting() {
  const outputs = await build({
    configFile: false,
    root: uiDir,
    logLevel: "warn",
    publicDir: false,
    build: {
      write: false,
      target: "es2022",
      minify: false,
      emptyOutDir: false,
      lib: {
        entry: path.join(here, "testing_entry.ts"),
        name: "vantrelTesting",
        formats: ["es", "iife"],
        fileName: (format) => `testing.${format}.js`,
      },
    },
  });
  const code = {};
  for (const output of [outputs].flat()) {
    for (const chunk of output.output) {
      if (chunk.type === "chunk") code[chunk.fileName] = chunk.code;
    }
  }
  const esm = code["testing.es.js"];
  const iife = code["testing.iife.js"];
  if (!esm || !iife) throw new Error(`the testing bundle is missing an output: ${Object.keys(code)}`);
  const testing = await import(`data:text/javascript;base64,${Buffer.from(esm).toString("base64")}`);
  return { testing, pageScript: iife };
}

const MIME_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".ttf": "font/ttf",
};

// Serves the built page from loopback as the program serves it: "/" is the entry page, anything not in
// the directory is a plain 404, and every answer carries the policy.
function serveDist(dist) {
  const root = fs.realpathSync(dist);
  const server = http.createServer((request, response) => {
    const headers = {
      "Content-Security-Policy": CONTENT_SECURITY_POLICY,
      "X-Content-Type-Options": "nosniff",
      "Referrer-Policy": "no-referrer",
      "Cache-Control": "no-store",
    };
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    } catch {
      pathname = "";
    }
    if (pathname === "/") pathname = "/index.html";
    const file = path.join(root, pathname);
    const inside = file.startsWith(root + path.sep);
    if (request.method === "GET" && inside && fs.existsSync(file) && fs.statSync(file).isFile()) {
      const type = MIME_TYPES[path.extname(file)] ?? "application/octet-stream";
      response.writeHead(200, { ...headers, "Content-Type": type });
      response.end(fs.readFileSync(file));
    } else {
      response.writeHead(404, { ...headers, "Content-Type": "text/plain; charset=utf-8" });
      response.end("Not Found");
    }
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

// Runs in the page before its scripts: installs the fake host with the default answers and the test's
// own, seeds local storage once per tab, and lets the zoom command reach the harness, which emulates
// the web view's zoom (a smaller layout viewport drawn at a larger device scale, as the real zoom is).
function installFakeHost(options) {
  const testing = window.vantrelTesting;
  const answers = { ...testing.defaultAnswers(), ...options.answers };
  const host = testing.installFakeHost(window, testing.createFakeHost({ answers }));
  const own = (command, answer) => {
    if (!options.answers[command]) host.answer(command, testing.respond(answer));
  };
  own("plugin:webview|set_webview_zoom", async (args) => {
    const value = args && args.value;
    if (typeof value !== "number" || !(value > 0) || !Number.isFinite(value)) {
      throw "invalid args `value` for command `set_webview_zoom`: expected a positive number";
    }
    await window.vantrelPageTestZoom(value);
    return null;
  });
  // As the program's window: a close request goes to the page's close hook once the page listens for it,
  // and maximizing changes the size, which the page hears of.
  own("plugin:window|close", () => {
    if (host.listenerCount("vantrel://close-requested") > 0) {
      setTimeout(() => host.emit("vantrel://close-requested", {}));
    }
    return null;
  });
  let maximized = false;
  own("plugin:window|is_maximized", () => maximized);
  own("plugin:window|toggle_maximize", () => {
    maximized = !maximized;
    setTimeout(() => host.emit("vantrel://resized", { width: window.outerWidth, height: window.outerHeight }));
    return null;
  });
  const seeded = "vantrel-page-test-seeded";
  if (!sessionStorage.getItem(seeded)) {
    sessionStorage.setItem(seeded, "1");
    for (const [key, value] of Object.entries(options.storage)) localStorage.setItem(key, value);
  }
}

function errorLines(list) {
  return list.map((entry) => `  ${entry}`).join("\n");
}

// A page open in its own browser context. Everything of playwright's page is at `page`.
class PageUnderTest {
  constructor(harness, context, page, cdp, options) {
    this.harness = harness;
    this.context = context;
    this.page = page;
    this.cdp = cdp;
    this.viewport = options.viewport;
    this.zoom = 1;
    this.allowedLogs = [...FRAME_LOG_TEXTS, ...(options.allowLogs ?? [])];
    this.logs = []; // the frame's own console errors
    this.errors = []; // everything else that went wrong in the page
    this.closed = false;
  }

  get texts() {
    return this.harness.texts;
  }

  async applyZoom(zoom) {
    this.zoom = zoom;
    await this.cdp.send("Emulation.setDeviceMetricsOverride", {
      width: Math.round(this.viewport.width / zoom),
      height: Math.round(this.viewport.height / zoom),
      deviceScaleFactor: zoom,
      mobile: false,
    });
  }

  // The window's outer size changes (the zoom stays); the page gets the program's resize event.
  async resize(viewport) {
    this.viewport = viewport;
    await this.applyZoom(this.zoom);
    await this.emit("vantrel://resized", viewport);
  }

  noteConsole(message) {
    if (message.type() !== "error") return;
    const text = message.text();
    if (this.allowedLogs.some((known) => text.startsWith(known))) this.logs.push(text);
    else this.errors.push(`console error: ${text} (${message.location().url})`);
  }

  // Every call the fake host received, in order: { command, args, settled }.
  calls() {
    return this.page.evaluate(() =>
      window.vantrelFakeHost.calls.map(({ command, args, settled }) => ({ command, args, settled })),
    );
  }

  argsOf(command) {
    return this.page.evaluate((name) => window.vantrelFakeHost.argsOf(name), command);
  }

  // Waits until the fake host has received `count` calls of the command; gives their arguments.
  async waitForCalls(command, count = 1, limitMs = WAIT_LIMIT_MS) {
    return until(`${count} call(s) of ${command}`, async () => {
      const args = await this.argsOf(command);
      return args.length >= count ? args : null;
    }, limitMs);
  }

  // Replaces a command's answer: { value } or { error } (JSON values).
  answer(command, answer) {
    return this.page.evaluate(([name, given]) => window.vantrelFakeHost.answer(name, given), [command, answer]);
  }

  hold(command) {
    return this.page.evaluate((name) => window.vantrelFakeHost.hold(name), command);
  }

  // Releases the oldest held call of the command, with the given answer or its table answer.
  release(command, answer) {
    return this.page.evaluate(
      ([name, given]) => window.vantrelFakeHost.release((call) => call.command === name, given ?? undefined).index,
      [command, answer ?? null],
    );
  }

  emit(event, payload) {
    return this.page.evaluate(([name, data]) => window.vantrelFakeHost.emit(name, data), [event, payload]);
  }

  // Runs axe-core on the page; fails on any "serious" or "critical" violation, except the known faults
  // given as { id, target } (a rule and a part of the failing element's selector), which are only
  // reported. Gives all violations.
  async checkAccessibility(label, { known = [] } = {}) {
    const injected = await this.page.evaluate(() => typeof window.axe !== "undefined");
    if (!injected) await this.page.evaluate(this.harness.axeSource);
    const violations = await this.page.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ["violations"] });
      return result.violations.map((violation) => ({
        id: violation.id,
        impact: violation.impact,
        help: violation.help,
        targets: violation.nodes.map((node) => node.target.join(" ")),
        nodes: violation.nodes.map((node) => `${node.target.join(" ")}: ${node.failureSummary}`),
      }));
    });
    const isKnown = (violation) =>
      known.some((fault) => fault.id === violation.id && violation.targets.every((target) => target.includes(fault.target)));
    const grave = violations.filter((violation) => violation.impact === "serious" || violation.impact === "critical");
    for (const violation of grave.filter(isKnown)) {
      console.log(`# known fault in ${label}: ${violation.id} at ${violation.targets.join(", ")}`);
    }
    assert.deepEqual(
      grave
        .filter((violation) => !isKnown(violation))
        .map((violation) => `${violation.impact} ${violation.id}: ${violation.help}\n${errorLines(violation.nodes)}`),
      [],
      `accessibility of ${label}`,
    );
    return violations;
  }

  // No horizontal scrolling of the page: everything fits the window's width.
  async assertNoHorizontalOverflow(label) {
    const { scrollWidth, innerWidth } = await this.page.evaluate(() => ({
      scrollWidth: document.scrollingElement.scrollWidth,
      innerWidth: window.innerWidth,
    }));
    assert.ok(scrollWidth <= innerWidth, `${label}: the page is ${scrollWidth} px wide in a ${innerWidth} px window`);
  }

  // Writes <screenshot dir>/<name>.png as the window shows it (at the emulated zoom).
  async screenshot(name) {
    // Taken over the DevTools protocol: playwright's own screenshot would reset the emulated zoom.
    const { data } = await this.cdp.send("Page.captureScreenshot", { format: "png", optimizeForSpeed: true });
    const file = path.join(this.harness.screenshotDir, `${name}.png`);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(data, "base64"));
    return file;
  }

  // Fails when anything but the frame's own logs went wrong in the page; closes its context.
  async close() {
    if (this.closed) return;
    this.closed = true;
    const errors = [...this.errors];
    await this.context.close();
    assert.deepEqual(errors, [], "errors in the page");
  }
}

export async function startHarness({
  dist = process.env.VANTREL_UI_DIST,
  screenshotDir = process.env.VANTREL_SCREENSHOTS ?? path.join(os.tmpdir(), "vantrel-page-screenshots"),
} = {}) {
  if (!dist || !fs.existsSync(path.join(dist, "index.html"))) {
    throw new Error(`no built page at ${dist} (set VANTREL_UI_DIST to the interface's build output)`);
  }
  const [{ testing, pageScript }, server, browser] = await Promise.all([
    bundleTesting(),
    serveDist(dist),
    chromium.launch({ executablePath: CHROMIUM, headless: true, chromiumSandbox: false, args: CHROMIUM_FLAGS }),
  ]);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

  const harness = {
    testing,
    texts: { en: testing.en, zh: testing.zh },
    origin,
    screenshotDir,
    axeSource,

    // Opens the page in a fresh context. Options:
    //   answers   command -> { value } | { error }, over the default answers
    //   config    the configuration `get_config` answers (default: the sample configuration)
    //   language, theme, scale   set the configuration's `ui` preferences
    //   storage   local storage entries present before the page starts
    //   setup     a function (host, testing, arg) run in the page after the fake host is installed and
    //             before the page's scripts, with `setupArg`; it is sent as source, so it may use
    //             nothing from the test's scope
    //   locale, colorScheme, reducedMotion   the system's preferences ("en-US", "dark", "reduce")
    //   viewport  the window's size (MIN_VIEWPORT)
    //   allowLogs further console texts that count as the page's own logs
    //   waitFor   "show" (the page asked the window to show at its first paint) or "load"
    //   path      the page to open ("/index.html")
    async open(t, options = {}) {
      const viewport = options.viewport ?? MIN_VIEWPORT;
      const answers = { ...(options.answers ?? {}) };
      if (options.config || options.language || options.theme || options.scale) {
        const config = structuredClone(options.config ?? testing.sampleConfig());
        if (options.language) config.ui.language = options.language;
        if (options.theme) config.ui.theme = options.theme;
        if (options.scale) config.ui.uiScale = options.scale;
        // As the core answers it: the built-in recording file beside the configuration.
        answers.get_config ??= { value: { builtinRecordPath: testing.SAMPLE_RECORD_PATH, ...config } };
      }
      const context = await browser.newContext({
        viewport: null,
        locale: options.locale ?? "en-US",
        colorScheme: options.colorScheme ?? "dark",
        reducedMotion: options.reducedMotion ?? "reduce",
        serviceWorkers: "block",
      });
      context.setDefaultTimeout(WAIT_LIMIT_MS);
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      const opened = new PageUnderTest(harness, context, page, cdp, { ...options, viewport });
      t?.after(() => opened.close());
      page.on("console", (message) => opened.noteConsole(message));
      page.on("pageerror", (error) => opened.errors.push(`uncaught: ${error.stack || error.message || error}`));
      page.on("requestfailed", (request) =>
        opened.errors.push(`request failed: ${request.url()} ${request.failure()?.errorText}`),
      );
      page.on("response", (response) => {
        if (response.status() >= 400) opened.errors.push(`HTTP ${response.status()}: ${response.url()}`);
      });
      await page.exposeBinding("vantrelPageTestZoom", (_source, zoom) => opened.applyZoom(zoom));
      const setup = options.setup
        ? `\n(${options.setup.toString()})(window.vantrelFakeHost, window.vantrelTesting, ${JSON.stringify(options.setupArg ?? null)});`
        : "";
      const install = { answers, storage: options.storage ?? {} };
      await page.addInitScript({
        content: `${pageScript}\nwindow.vantrelTesting = vantrelTesting;\n(${installFakeHost.toString()})(${JSON.stringify(install)});${setup}`,
      });
      await opened.applyZoom(1);
      await page.goto(`${origin}${options.path ?? "/index.html"}`, { waitUntil: "load" });
      if ((options.waitFor ?? "show") === "show") {
        await opened.waitForCalls("plugin:window|show");
        // The pages after the start page and the dialogs are chunks loaded once it has painted, and a
        // page is built on its first visit; tests start when the chunks are loaded and the page shown
        // is built, so that every page and dialog is built at once when asked for.
        await until("the later parts loaded and the page shown built", () =>
          page.evaluate(
            () =>
              // A page of the harness's own tests has no frame.
              (document.querySelector(".app")?.getAttribute("data-later-parts") ?? "loaded") === "loaded" &&
              [...document.querySelectorAll(".page-section")]
                .filter((section) => section.style.display !== "none")
                .every((section) => section.firstElementChild),
          ),
        );
      }
      return opened;
    },

    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
  return harness;
}

// The harness of one test file: started before its first test and closed after its last. What it holds
// is there once the file's tests run.
export function harnessForFile(options) {
  const harness = {};
  before(async () => {
    Object.assign(harness, await startHarness(options));
  });
  after(async () => {
    await harness.close?.();
  });
  return harness;
}
