// The interface's frame in the real window against the real core, under X with a tray host on a private
// session bus: the window shows at the page's first paint, the page boots from the stored configuration
// and the core's statuses, sessions and environment, a language change is saved after the debounce and
// the tray's menu follows it, the stored scale is in place once the window shows on the next start, and
// closing with close-to-tray off quits with "应用退出" as the log's last line. A config.json that cannot
// be read stays as it is through a run and its exit; the page names it and the reader's error. Repaired
// by hand while the program runs, it is still kept beside the new file the first setting changed saves,
// and the copy is named on the page.
// Usage: dbus-run-session -- scripts/private_display.sh node frame.e2e.mjs <program> <fake tray host> <screenshot dir>
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { closeMainWindow, privateEnv, readLog, startDriven, until } from "./program_harness.mjs";
import { startTrayHost } from "./tray_host.mjs";

const [program, trayHostProgram, screenshotDir] = process.argv.slice(2);
if (!program || !trayHostProgram || !screenshotDir) {
  throw new Error("usage: frame.e2e.mjs <program> <fake tray host> <screenshot dir>");
}

const root = flowRoot("frame");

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
// A busy machine may open the driver's session only after the page has shown the window; what the
// page looked like at that moment is then unknown, and only what follows is checked.
const UNWATCHED = "the window showed before the session could watch it";
const shownWith = (driver) =>
  until("the window to show", () => driver.executeScript("return window.__shownWith"));

// One rendering update of the page. On a starved machine the web view may run none for many seconds
// after the window first shows (the timeline moves on, but transitions started meanwhile stay at their
// start and requestAnimationFrame does not call back), hence the long deadline.
const rendered = (driver) =>
  until(
    "the page to render",
    () =>
      driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const timer = setTimeout(() => done(false), 2000);
        requestAnimationFrame(() => { clearTimeout(timer); done(true); });`),
    90000,
  );

// A screenshot once the page has settled: rendered, with no transition in flight (a theme change
// runs as a view transition).
async function screenshot(driver, name) {
  await rendered(driver);
  const running = () =>
    driver.executeScript(`return document.getAnimations().map((a) => [
      a.animationName ?? a.transitionProperty ?? a.constructor.name,
      a.effect?.target?.getAttribute?.("class") ?? a.effect?.pseudoElement ?? null, a.playState, a.currentTime])`);
  await until("the page to settle", async () => (await running()).length === 0).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await running())}`);
  });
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
  atEnd(t, () => tray.stop());

  let { driver, app, invoke, stop } = await startDriven(program, env);
  atEnd(t, () => stop());
  const firstReach = await watchShow(driver);

  await t.test("shows the window at the page's first paint and boots from the core", async (st) => {
    const zh = TEXTS.zh;
    // The window starts hidden and the page shows it once built, at its own zoom (nothing stored yet).
    if (firstReach === "hidden") {
      const shown = await shownWith(driver);
      assert.ok([zh.devices, TEXTS.en.devices].includes(shown.title), JSON.stringify(shown));
      assert.deepEqual([shown.width, shown.stored], [shown.outer, null]);
    } else {
      st.diagnostic(UNWATCHED);
    }
    // The stored language takes over from the system's once the configuration is read.
    await until("the page in the stored language", async () =>
      (await driver.executeScript("return document.querySelector('header h1')?.textContent.trim()")) === zh.devices,
    );
    assert.equal(await driver.executeScript("return document.documentElement.lang"), "zh-CN");
    // The web view paints only in a shown window, and a starved one may take long to paint at all.
    await until(
      "the page's first paint",
      () => driver.executeScript(`return performance.getEntriesByName("first-contentful-paint").length === 1`),
      90000,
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
    assert.deepEqual(stores.devices.devices, (await core("get_config")).devices);
    const status = await core("get_device_status");
    assert.ok(stores.devices.statusSequence >= 0, "the page took the core's statuses");
    assert.deepEqual(stores.devices.statuses, status.statuses);
    assert.deepEqual(stores.sessions.sessions, await core("list_sessions"));
    assert.deepEqual(stores.environment.env, await core("get_env_status"));
    assert.deepEqual(stores.environment.compat, await core("get_compat_status"));
    assert.equal(stores.tray.trayReady, true);
    assert.equal(stores.version.version, "2.7.0");
    await screenshot(driver, "frame-zh.png");
  });

  await t.test("the default font stacks keep only the families this machine has", async () => {
    const stacks = await driver.executeScript(`
      const style = getComputedStyle(document.documentElement);
      return { sans: style.getPropertyValue("--font-sans-default").trim(), mono: style.getPropertyValue("--font-mono-default").trim() };`);
    // No Debian machine has these Windows and Apple families; the generic families stay.
    for (const absent of ["-apple-system", "Segoe UI", "PingFang SC", "Microsoft YaHei"]) assert.ok(!stacks.sans.includes(absent), JSON.stringify(stacks));
    for (const absent of ["SF Mono", "Menlo"]) assert.ok(!stacks.mono.includes(absent), JSON.stringify(stacks));
    assert.match(stacks.sans, /^(.+, )?sans-serif$/);
    assert.match(stacks.mono, /^(.+, )?monospace$/);
    // The fonts drawn are those of the page's own lists: a family the web view would pass over (here
    // "system-ui" where no desktop font is preferred for it) is left out, one it takes is kept.
    const tokens = fs.readFileSync(new URL("../src/styles/tokens.css", import.meta.url), "utf8");
    const ownList = (name) => new RegExp(`--font-${name}-default:\\s*([^;]+);`).exec(tokens)[1].trim();
    const widths = await driver.executeScript(
      `const measure = (family, weight) => {
         const span = document.createElement("span");
         span.style.cssText = "position:absolute;white-space:nowrap;font-size:40px;font-weight:" + weight;
         span.style.fontFamily = family;
         span.textContent = "Hamburgefonstiv WWW iii 0123 设备";
         document.body.append(span);
         const width = span.getBoundingClientRect().width;
         span.remove();
         return width;
       };
       const [stacks, own] = arguments;
       return ["400", "700"].flatMap((weight) => ["sans", "mono"].map((name) => [name, weight, measure(stacks[name], weight), measure(own[name], weight)]));`,
      stacks,
      { sans: ownList("sans"), mono: ownList("mono") },
    );
    for (const [name, weight, kept, own] of widths) assert.equal(kept, own, `${name} at ${weight}: ${JSON.stringify(stacks)}`);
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
    await until("the program to end", () => !app.running());
    const lines = readLog(logDir).trimEnd().split("\n");
    assert.match(lines.at(-1), /\[INFO\] \[app\] 应用退出$/);
    await stop();
  });

  // The page shows the window once its stored scale's zoom has answered, or sooner when the zoom is slow
  // to answer, and the core shows it when the page has not in time; either may come first on a loaded
  // machine. So the scale is asked for once the window has shown, and a show that came first is noted.
  await t.test("the next start has the stored scale in place once the window shows", async (st) => {
    ({ driver, app, invoke, stop } = await startDriven(program, env));
    const zoomed = (seen) => seen.stored === "130" && Math.abs(seen.width - seen.outer / 1.3) <= 2;
    // The scale comes from the web view's own storage at page start, before the configuration is read.
    if ((await watchShow(driver)) === "hidden") {
      const shown = await shownWith(driver);
      assert.equal(shown.stored, "130");
      if (!zoomed(shown)) st.diagnostic(`the window showed before the stored scale was in place: ${JSON.stringify(shown)}`);
    } else {
      st.diagnostic(UNWATCHED);
    }
    let seen;
    await until("the stored scale in place", async () => {
      seen = await driver.executeScript(
        `return { stored: localStorage.getItem("vantrel-ui-scale"), width: innerWidth, outer: outerWidth }`,
      );
      return zoomed(seen);
    }).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
    await until("the page in the stored language", async () =>
      (await driver.executeScript("return document.querySelector('header h1').textContent.trim()")) === TEXTS.en.devices,
    );
    await screenshot(driver, "frame-en-130.png");
  });

  await t.test("at 130% the smallest window keeps the top bar's title on one line and the page within its width", async () => {
    await driver.manage().window().setRect({ width: 1000, height: 720 });
    await until("the window at its smallest", () =>
      driver.executeScript("return outerWidth === 1000 && Math.abs(innerWidth - 1000 / 1.3) < 1"),
    );
    // Measured on the new size's layout: the title's text itself (its box may be taller than a line),
    // and every button of the bar against the title and the viewport.
    const layout = await driver.executeScript(`
        const title = document.querySelector("header h1");
        const range = document.createRange();
        range.selectNodeContents(title);
        const text = range.getBoundingClientRect();
        const box = title.getBoundingClientRect();
        const overlaps = [...document.querySelectorAll("header button")].filter((button) => {
          const r = button.getBoundingClientRect();
          return r.left < -0.5 || r.right > innerWidth + 0.5 ||
            (r.left < box.right && r.right > box.left && r.top < box.bottom && r.bottom > box.top);
        }).map((button) => button.getAttribute("aria-label") ?? button.textContent.trim());
        return { textHeight: text.height, textWidth: text.width, fontSize: parseFloat(getComputedStyle(title).fontSize),
                 overlaps, scrollWidth: document.scrollingElement.scrollWidth, innerWidth };`);
    await screenshot(driver, "frame-en-130-smallest.png");
    assert.ok(layout.textHeight < 2 * layout.fontSize, `the title takes more than a line: ${JSON.stringify(layout)}`);
    assert.deepEqual(layout.overlaps, [], `buttons over the title or outside the window: ${JSON.stringify(layout)}`);
    // The zoomed viewport is 769.2 px wide, which the scroll width rounds up.
    assert.ok(layout.scrollWidth <= layout.innerWidth + 1, JSON.stringify(layout));
  });

  await t.test("the second run ends as the first", async () => {
    await closeMainWindow(driver, app);
    await stop();
    const log = readLog(logDir);
    assert.equal(log.split("应用启动 v2.7.0").length - 1, 2);
    assert.match(log.trimEnd().split("\n").at(-1), /\[INFO\] \[app\] 应用退出$/);
  });

  // The core's page-load fallback counts its 800 ms from the document's load. With no stored scale the
  // page shows the window in the task that built it, before the load, so the first start never needs
  // it; the next start waits for its stored scale's zoom to answer, which a loaded machine may answer
  // after that. (The start-up fallback, 10 s after the start, covers a page that is not built by then,
  // which a starved machine can take.)
  await t.test("the first start did not need the core's page-load fallback to show the window", (st) => {
    const [, first, next] = readLog(logDir).split("应用启动 v2.7.0");
    const fallback = "页面加载完成后仍未显示窗口";
    assert.ok(!first.includes(fallback), first);
    if (next?.includes(fallback)) st.diagnostic("the next start's window was shown by the page-load fallback, its zoom answering late");
  });
});

test("a configuration file that cannot be read is left alone until the user changes a setting", async (t) => {
  const { env, appData, logDir } = privateEnv(path.join(root, "unreadable"));
  const configFile = path.join(appData, "config.json");
  fs.mkdirSync(appData, { recursive: true });
  // One stray comma after the last member.
  const usersBytes = JSON.stringify(storedConfig, null, 2).replace(/\n}$/, ",\n}\n");
  fs.writeFileSync(configFile, usersBytes);
  const keptNames = () => fs.readdirSync(appData).filter((name) => name.startsWith("config.json.broken-"));
  const notice = (driver) =>
    driver.executeScript(`return document.querySelector(".devices-page .unreadable-config[role=status]")?.innerText ?? null`);
  // No runtime is installed here, so the page offers its set-up first; the user puts it off.
  const putOffSetup = async (driver) => {
    const later = await until("the set-up guide", async () => {
      const found = await driver.findElements(By.xpath("//div[@role='dialog']//button[normalize-space()='Later' or normalize-space()='稍后']"));
      return found[0];
    }, 90000);
    await later.click();
    await until("the set-up guide to close", async () => (await driver.findElements(By.css("[role=dialog]"))).length === 0);
  };
  // The reader's error as the core logged it at the start.
  const readError = () => /读取配置失败，按出厂默认启动：(.+)/.exec(readLog(logDir))?.[1]?.trim();

  await t.test("the page names the file and the reader's error, and neither the run nor its exit writes the file", async () => {
    const { driver, app, stop } = await startDriven(program, env);
    try {
      const error = await until("the start's warning in the log", readError);
      const shown = await until("the notice where the device list would be", () => notice(driver), 90000);
      assert.ok(shown.includes(configFile), shown);
      assert.ok(shown.includes(error), `${error} not in: ${shown}`);
      // The load has ended once the notice shows: the devices page has asked for the statuses since.
      assert.equal(await driver.executeScript(`return document.querySelectorAll(".device-card").length`), 0);
      assert.equal(fs.readFileSync(configFile, "utf8"), usersBytes);
      assert.deepEqual(keptNames(), []);
      await putOffSetup(driver);
      await screenshot(driver, "frame-unreadable-config.png");
      await closeMainWindow(driver, app);
    } finally {
      await stop();
    }
    assert.equal(fs.readFileSync(configFile, "utf8"), usersBytes);
    assert.deepEqual(keptNames(), []);
    assert.match(readLog(logDir).trimEnd().split("\n").at(-1), /\[INFO\] \[app\] 应用退出$/);
  });

  await t.test("a file repaired while the program runs is kept beside the new one when a setting changes", async () => {
    const { driver, stop } = await startDriven(program, env);
    atEnd(t, stop);
    await until("the notice", () => notice(driver), 90000);
    assert.equal(fs.readFileSync(configFile, "utf8"), usersBytes);
    await putOffSetup(driver);
    // The user mends the file in an editor, as the notice invites, and goes on using the program.
    const repairedBytes = `${JSON.stringify(storedConfig, null, 2)}\n`;
    fs.writeFileSync(configFile, repairedBytes);
    // The list's density, the setting on the devices page itself: its second choice is the compact one.
    await driver.findElement(By.css(".devices-page [role=radiogroup] [role=radio]:nth-of-type(2)")).click();
    const saved = await until("the new configuration in config.json", () => {
      const config = readConfigFile(configFile);
      return config?.ui?.deviceListDensity === "compact" ? config : null;
    });
    assert.equal(typeof saved.defaults, "object");
    assert.notEqual(saved.defaults, null);
    const [kept] = await until("the repaired file kept beside it", () => (keptNames().length === 1 ? keptNames() : null));
    assert.equal(fs.readFileSync(path.join(appData, kept), "utf8"), repairedBytes);
    const shown = await until("the copy's name on the page", async () => {
      const text = await notice(driver);
      return text?.includes(path.join(appData, kept)) ? text : null;
    });
    assert.ok(shown.includes(configFile), shown);
    await screenshot(driver, "frame-unreadable-config-kept.png");
  });
});
