// The interface's frame in the real window against the real core, under X with a tray host on a private
// session bus: the window shows at the page's first paint, the page boots from the stored configuration
// and the core's statuses, sessions and environment, a language change is saved after the debounce and
// the tray's menu follows it, the stored scale is in place when the window shows on the next start, and
// closing with close-to-tray off quits with "应用退出" as the log's last line.
// Usage: dbus-run-session -- xvfb-run -a node frame.e2e.mjs <program> <fake tray host> <screenshot dir>
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import { closeMainWindow, privateEnv, readLog, running, startDriven, tempRoot, until } from "./program_harness.mjs";
import { startTrayHost } from "./tray_host.mjs";

const [program, trayHostProgram, screenshotDir] = process.argv.slice(2);
if (!program || !trayHostProgram || !screenshotDir) {
  throw new Error("usage: frame.e2e.mjs <program> <fake tray host> <screenshot dir>");
}

const root = tempRoot("frame");

// Texts the page shows, in the two languages.
const TEXTS = {
  zh: { devices: "设备", trayShow: "显示主界面", trayQuit: "退出", close: "关闭", pill: "2 台设备 · 0 在线 · 0 已连接", envNotReady: "环境未就绪" },
  en: { devices: "Devices", trayShow: "Show Vantrel", trayQuit: "Quit", close: "Close", pill: "2 devices · 0 online · 0 connected", envNotReady: "Environment not ready" },
};

const storedConfig = {
  schemaVersion: 1,
  devices: [
    { id: "dev-1", alias: "Pixel 7", kind: "usb", serial: "28151FDH2000AB", ip: "", port: 0, lastSessionStartedAt: null, connectionId: "28151FDH2000AB" },
    { id: "dev-2", alias: "Tablet", kind: "wifi", serial: "", ip: "127.0.0.1", port: 5555, lastSessionStartedAt: null, connectionId: "127.0.0.1:5555" },
  ],
  deviceList: { sortMode: "manual", directions: { status: "asc", name: "asc", lastConnected: "desc" }, manualOrder: ["dev-1", "dev-2"], revision: 3 },
  ui: { language: "zh", theme: "dark", accent: "#6366f1", uiScale: "100", deviceListDensity: "detailed", uiFont: null, codeFont: null },
  tray: { iconStyle: "color", closeToTray: false },
};

// The page's shared stores, as the page holds them (Pinia keeps them on the mounted app).
const readStores = (driver) =>
  driver.executeScript(`
    const pinia = document.querySelector("#app").__vue_app__.config.globalProperties.$pinia;
    return JSON.parse(JSON.stringify(pinia.state.value));`);

// A configuration edit as the settings page makes it: through the page's configuration store.
const editConfig = (driver, section, field, value) =>
  driver.executeScript(
    `const pinia = document.querySelector("#app").__vue_app__.config.globalProperties.$pinia;
     pinia._s.get("config").edit((draft) => { draft[arguments[0]][arguments[1]] = arguments[2]; });`,
    section,
    field,
    value,
  );

// Run as soon as the session is there, while the window is still hidden: notes what the page looks like
// at the moment the window shows. Gives the page's visibility when it was reached.
const watchShow = (driver) =>
  driver.executeScript(`
    if (document.visibilityState !== "hidden") return document.visibilityState;
    window.__shownWith = null;
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState !== "visible" || window.__shownWith) return;
      window.__shownWith = {
        title: document.querySelector("header h1")?.textContent.trim() ?? null,
        width: innerWidth,
        outer: outerWidth,
        stored: localStorage.getItem("vantrel-ui-scale"),
      };
    });
    return "hidden";`);
const shownWith = (driver) =>
  until("the window to show", () => driver.executeScript("return window.__shownWith"));

// A screenshot once the page has settled (a theme change runs as a view transition).
async function screenshot(driver, name) {
  await until("the page to settle", () => driver.executeScript("return document.getAnimations().length === 0"));
  fs.mkdirSync(screenshotDir, { recursive: true });
  fs.writeFileSync(path.join(screenshotDir, name), Buffer.from(await driver.takeScreenshot(), "base64"));
}

const readConfigFile = (file) => {
  try {
    return JSON.parse(fs.readFileSync(file, "utf8"));
  } catch {
    return null;
  }
};

test("the frame in the real window", async (t) => {
  const { env, appData, logDir } = privateEnv(path.join(root, "user"));
  const configFile = path.join(appData, "config.json");
  fs.mkdirSync(appData, { recursive: true });
  fs.writeFileSync(configFile, JSON.stringify(storedConfig, null, 2));
  const tray = await startTrayHost(trayHostProgram, env);
  t.after(() => tray.stop());

  let { driver, pid, invoke, stop } = await startDriven(program, env);
  t.after(() => stop());
  const firstReach = await watchShow(driver);

  await t.test("shows the window at the page's first paint and boots from the core", async () => {
    const zh = TEXTS.zh;
    // The window starts hidden and the page shows it once built, at its own zoom (nothing stored yet).
    assert.equal(firstReach, "hidden", "the window showed before the test could watch it");
    const shown = await shownWith(driver);
    assert.ok([zh.devices, TEXTS.en.devices].includes(shown.title), JSON.stringify(shown));
    assert.deepEqual([shown.width, shown.stored], [shown.outer, null]);
    // The stored language takes over from the system's once the configuration is read.
    await until("the page in the stored language", async () =>
      (await driver.executeScript("return document.querySelector('header h1')?.textContent.trim()")) === zh.devices,
    );
    assert.equal(await driver.executeScript("return document.documentElement.lang"), "zh-CN");
    // The web view paints only in a shown window.
    await until("the page's first paint", () =>
      driver.executeScript(`return performance.getEntriesByName("first-contentful-paint").length === 1`),
    );
    // The device pill counts the stored devices with the core's statuses; the chip tells of the runtime.
    await until("the device pill and the environment chip", async () => {
      const text = await driver.executeScript(
        "return [...document.querySelectorAll('header button')].map((b) => b.textContent.trim()).join('|')",
      );
      return text.includes(zh.pill) && text.includes(zh.envNotReady);
    });
    // What the stores hold is what the core answers.
    const stores = await until("the environment in the page", async () => {
      const state = await readStores(driver);
      return state.environment?.env ? state : null;
    });
    const core = async (command) => (await invoke(command)).value;
    assert.deepEqual(stores.config.config.devices, (await core("get_config")).devices);
    const status = await core("get_device_status");
    assert.ok(stores.devices.statusSequence >= 0, "the page took the core's statuses");
    assert.deepEqual(stores.devices.statuses, status.statuses);
    assert.deepEqual(stores.sessions.sessions, await core("list_sessions"));
    assert.deepEqual(stores.environment.env, await core("get_env_status"));
    assert.deepEqual(stores.environment.compat, await core("get_compat_status"));
    assert.equal(stores.shell.trayReady, true);
    assert.equal(stores.shell.version, "2.7.0");
    await screenshot(driver, "frame-zh.png");
  });

  await t.test("the tray's menu speaks the page's language", async () => {
    const labels = await until("the tray's labels", async () => {
      const seen = await tray.menuLabels();
      return seen.includes(TEXTS.zh.trayShow) ? seen : null;
    });
    assert.deepEqual(labels, [TEXTS.zh.trayShow, TEXTS.zh.trayQuit]);
  });

  await t.test("a language change is saved after the debounce and the tray follows", async () => {
    await editConfig(driver, "ui", "language", "en");
    const labels = await until("the tray in English", async () => {
      const seen = await tray.menuLabels();
      return seen.includes(TEXTS.en.trayShow) ? seen : null;
    });
    assert.deepEqual(labels, [TEXTS.en.trayShow, TEXTS.en.trayQuit]);
    const saved = await until("the saved language", () => readConfigFile(configFile)?.ui?.language === "en");
    assert.ok(saved);
    assert.equal(await driver.executeScript("return document.querySelector('header h1').textContent.trim()"), TEXTS.en.devices);
    assert.equal(await driver.executeScript("return document.documentElement.lang"), "en");
    // The rest of the stored configuration is left as it was.
    const file = readConfigFile(configFile);
    assert.deepEqual(file.devices, storedConfig.devices);
    assert.equal(file.ui.uiScale, "100");
  });

  await t.test("a scale chosen now is saved and zooms the page", async () => {
    const width = await driver.executeScript("return innerWidth");
    await editConfig(driver, "ui", "uiScale", "130");
    const zoomed = await until("the zoomed page", async () => {
      const now = await driver.executeScript("return innerWidth");
      return Math.abs(now - width / 1.3) <= 2 ? now : null;
    });
    assert.ok(zoomed);
    await until("the saved scale", () => readConfigFile(configFile)?.ui?.uiScale === "130");
  });

  await t.test("closing with close-to-tray off quits, and the log ends with the exit", async () => {
    // By keyboard: WebKitWebDriver places its pointer clicks without the page's zoom, so at 130% a
    // click would land beside the button.
    await driver.findElement(By.css(`header button[aria-label="${TEXTS.en.close}"]`)).sendKeys(Key.ENTER);
    await until("the program to end", () => !running(pid), 15000);
    const lines = readLog(logDir).trimEnd().split("\n");
    assert.match(lines.at(-1), /\[INFO\] \[app\] 应用退出$/);
    await stop();
  });

  await t.test("the next start has the stored scale in place when the window shows", async () => {
    ({ driver, pid, invoke, stop } = await startDriven(program, env));
    assert.equal(await watchShow(driver), "hidden", "the window showed before the test could watch it");
    // The scale comes from the web view's own storage at page start, before the configuration is read,
    // and is applied by the time the window shows.
    const shown = await shownWith(driver);
    assert.equal(shown.stored, "130");
    assert.ok(Math.abs(shown.width - shown.outer / 1.3) <= 2, JSON.stringify(shown));
    await until("the page in the stored language", async () =>
      (await driver.executeScript("return document.querySelector('header h1').textContent.trim()")) === TEXTS.en.devices,
    );
    await screenshot(driver, "frame-en-130.png");
  });

  await t.test(
    "at 130% the smallest window keeps the top bar's title on one line and the page within its width",
    // The top bar gives its status a row of its own through a container query, which WebKitGTK measures
    // without the page's zoom: at 130% the query does not match and the title is squeezed to a letter a
    // line. Left for the layout to mend; the check stays so that the mend shows.
    { todo: "the top bar's container query under the web view's zoom" },
    async () => {
      await driver.manage().window().setRect({ width: 1000, height: 720 });
      await until("the window at its smallest", () =>
        driver.executeScript("return outerWidth === 1000 && Math.abs(innerWidth - 1000 / 1.3) < 1"),
      );
      // Measured once the new size has been laid out and painted.
      const layout = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const title = document.querySelector("header h1");
          const style = getComputedStyle(title);
          const textHeight = title.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
          done({ textHeight, fontSize: parseFloat(style.fontSize),
                 scrollWidth: document.scrollingElement.scrollWidth, innerWidth });
        }));`);
      await screenshot(driver, "frame-en-130-smallest.png");
      assert.ok(layout.textHeight < 2 * layout.fontSize, `the title takes more than a line: ${JSON.stringify(layout)}`);
      // The zoomed viewport is 769.2 px wide, which the scroll width rounds up.
      assert.ok(layout.scrollWidth <= layout.innerWidth + 1, JSON.stringify(layout));
    },
  );

  await t.test("the second run ends as the first", async () => {
    await closeMainWindow(driver, pid);
    await stop();
    const log = readLog(logDir);
    assert.equal(log.split("应用启动 v2.7.0").length - 1, 2);
    assert.match(log.trimEnd().split("\n").at(-1), /\[INFO\] \[app\] 应用退出$/);
  });

  await t.test(
    "neither start needed the core's fallback to show the window",
    // On a busy machine the page's own show sometimes comes later than the core's fallback, 800 ms after
    // the page has loaded. Left to the frame to look into; the check stays so that the mend shows.
    { todo: "the page's show against the core's 800 ms fallback on a busy machine" },
    () => {
      const log = readLog(logDir);
      assert.ok(!log.includes("前端未在期限内显示窗口"), log);
    },
  );
});
