// Every control of every page is reachable with Tab in the real window. The web view decides for itself
// which elements Tab stops at (it passes over a colour input, for one), so this is checked in the web
// view the program shows, not in a browser: on each page, Tab is pressed until it has gone once round
// the window, and every visible control that takes keyboard focus must have had it.
// Usage: xvfb-run -a node keyboard_reach.e2e.mjs <program>
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { privateEnv, sleep, startDriven, tempRoot, until } from "./program_harness.mjs";

const [program] = process.argv.slice(2);
if (!program) throw new Error("usage: keyboard_reach.e2e.mjs <program>");

const storedConfig = {
  schemaVersion: 1,
  devices: [
    { id: "dev-1", alias: "Pixel 7", kind: "usb", serial: "28151FDH2000AB", ip: "", port: 0, lastSessionStartedAt: null, connectionId: "28151FDH2000AB" },
    { id: "dev-2", alias: "Tablet", kind: "wifi", serial: "", ip: "127.0.0.1", port: 5555, lastSessionStartedAt: null, connectionId: "127.0.0.1:5555" },
  ],
  ui: { language: "en", theme: "dark", accent: "#6366f1", uiScale: "100", deviceListDensity: "detailed", uiFont: null, codeFont: null },
  tray: { iconStyle: "color", closeToTray: false },
};

// Marks every visible control that takes keyboard focus (in the dialog on top, when arguments[0] is
// set) and starts counting which of them get it, and whether focus ever leaves that dialog.
const MARK_CONTROLS = `
  const dialogs = document.querySelectorAll("[role=dialog]");
  const scope = arguments[0] ? dialogs[dialogs.length - 1] : document;
  const selector = 'a[href], button, input, select, textarea, [tabindex], [contenteditable="true"]';
  const shown = (element) => {
    if (element.closest("[inert]") || element.disabled || element.tabIndex < 0) return false;
    const style = getComputedStyle(element);
    return style.visibility !== "hidden" && style.display !== "none" && element.getClientRects().length > 0;
  };
  const controls = [...scope.querySelectorAll(selector)].filter(shown);
  controls.forEach((control, index) => (control.dataset.reach = String(index)));
  window.__reached = new Set();
  window.__left = [];
  window.__onFocus = (event) => {
    if (event.target.dataset?.reach) window.__reached.add(event.target.dataset.reach);
    if (scope !== document && !scope.contains(event.target)) window.__left.push(event.target.outerHTML.slice(0, 80));
  };
  document.addEventListener("focusin", window.__onFocus, true);
  if (scope === document) document.activeElement?.blur();
  else controls[0]?.focus();
  return controls.length;`;

// The marked controls that focus never reached, named as a reader would find them.
const UNREACHED = `
  document.removeEventListener("focusin", window.__onFocus, true);
  const missed = [];
  for (const control of document.querySelectorAll("[data-reach]")) {
    if (!window.__reached.has(control.dataset.reach)) {
      const name = control.getAttribute("aria-label") || control.textContent || control.getAttribute("type") || "";
      missed.push(\`\${control.tagName.toLowerCase()}.\${control.className} "\${name.trim().replace(/\\s+/g, " ").slice(0, 40)}"\`);
    }
    delete control.dataset.reach;
  }
  return { missed, left: window.__left };`;

test("Tab reaches every control of every page in the real window", async (t) => {
  const { env, appData } = privateEnv(tempRoot("keyboard-reach"));
  fs.mkdirSync(appData, { recursive: true });
  fs.writeFileSync(path.join(appData, "config.json"), JSON.stringify(storedConfig));
  const { driver, stop } = await startDriven(program, env);
  t.after(stop);
  await until("the later pages", () => driver.executeScript(`return document.querySelector(".app")?.dataset.laterParts === "loaded"`));
  const pages = await driver.executeScript(
    `return [...document.querySelectorAll("nav .nav-item:not([aria-haspopup])")].map((item) => item.textContent.trim())`,
  );
  assert.ok(pages.length >= 10, `the sidebar lists the pages (${pages.join(", ")})`);

  for (const [index, page] of pages.entries()) {
    await t.test(page, async () => {
      // The set-up guide opens at start where no runtime is installed; Escape closes it.
      await until("no open dialog", async () => {
        if (!(await driver.executeScript(`return document.querySelector("[role=dialog]") !== null`))) return true;
        await driver.actions().sendKeys(Key.ESCAPE).perform();
        return false;
      });
      await driver.executeScript(`document.querySelectorAll("nav .nav-item:not([aria-haspopup])")[arguments[0]].click()`, index);
      await until(`the ${page} page`, () =>
        driver.executeScript(`return document.querySelectorAll("nav .nav-item:not([aria-haspopup])")[arguments[0]].getAttribute("aria-current") === "page"`, index),
      );
      await sleep(300);
      await tabRound(driver, page, false);
    });
  }
});

// Presses Tab once round the page or the dialog on top, and checks that every control had the focus
// and that it never left the dialog.
async function tabRound(driver, what, inDialog) {
  const count = await driver.executeScript(MARK_CONTROLS, inDialog);
  assert.ok(count > 0, `${what} has controls`);
  for (let press = 0; press < count + 5; ++press) await driver.actions().sendKeys(Key.TAB).perform();
  const { missed, left } = await driver.executeScript(UNREACHED);
  assert.deepEqual(missed, [], `controls of ${what} that Tab never reached`);
  assert.deepEqual(left, [], `where Tab took the focus out of ${what}`);
}

const dialogOpen = (driver) => driver.executeScript(`return document.querySelector("[role=dialog]") !== null`);

async function closeDialogs(driver) {
  await until("no open dialog", async () => {
    if (!(await dialogOpen(driver))) return true;
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    return false;
  });
}

test("Tab reaches every control of each dialog and stays inside it", async (t) => {
  const { env, appData } = privateEnv(tempRoot("keyboard-reach-dialogs"));
  fs.mkdirSync(appData, { recursive: true });
  fs.writeFileSync(path.join(appData, "config.json"), JSON.stringify(storedConfig));
  const { driver, stop } = await startDriven(program, env);
  t.after(stop);
  await until("the later pages", () => driver.executeScript(`return document.querySelector(".app")?.dataset.laterParts === "loaded"`));

  const opened = async (what, open) => {
    await t.test(what, async () => {
      await closeDialogs(driver);
      await driver.executeScript(open);
      await until(`the ${what}`, () => dialogOpen(driver));
      await sleep(300);
      await tabRound(driver, `the ${what}`, true);
    });
  };
  await t.test("the set-up guide, open at start without a runtime", async () => {
    await until("the set-up guide", () => dialogOpen(driver));
    await sleep(300);
    await tabRound(driver, "the set-up guide", true);
  });
  await opened("about dialog", `document.querySelector("nav .nav-item[aria-haspopup]").click()`);
  await opened("device parameters dialog", `document.querySelector(".device-card .params").click()`);
  await opened("delete confirmation", `document.querySelector(".device-card .delete").click()`);
  for (const [index, method] of ["USB", "address", "network scan"].entries()) {
    await opened(`add-device dialog, ${method}`, `
      document.querySelector(".devices-page .toolbar .btn-primary").click();
      setTimeout(() => document.querySelector("[role=dialog] .methods")?.children[${index}]?.click(), 100);`);
  }
});
