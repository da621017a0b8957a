// Every control of every page and dialog is reachable with Tab in the real window. The web view decides
// for itself which elements Tab stops at (it passes over a colour input, for one), so this is checked in
// the web view the program shows, not in a browser: on each page, Tab is pressed until it has gone once
// round the window, and in each dialog once round the dialog, and every visible control that takes
// keyboard focus must have had it (tab_round.mjs).
// Usage: scripts/private_display.sh node keyboard_reach.e2e.mjs <program>
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { privateEnv, startDriven, until } from "./program_harness.mjs";
import { tabRound } from "./tab_round.mjs";

const [program] = process.argv.slice(2);
if (!program) throw new Error("usage: keyboard_reach.e2e.mjs <program>");

const root = flowRoot("keyboard-reach");

const storedConfig = {
  schemaVersion: 1,
  devices: [
    { id: "dev-1", alias: "Pixel 7", kind: "usb", serial: "28151FDH2000AB", ip: "", port: 0, lastSessionStartedAt: null, connectionId: "28151FDH2000AB" },
    { id: "dev-2", alias: "Tablet", kind: "wifi", serial: "", ip: "127.0.0.1", port: 5555, lastSessionStartedAt: null, connectionId: "127.0.0.1:5555" },
  ],
  ui: { language: "en", theme: "dark", accent: "#6366f1", uiScale: "100", deviceListDensity: "detailed", uiFont: null, codeFont: null },
  tray: { iconStyle: "color", closeToTray: false },
};

// The program started on the stored configuration, with its later pages and dialogs loaded.
async function startWithDevices(t, name) {
  const { env, appData } = privateEnv(path.join(root, name));
  fs.mkdirSync(appData, { recursive: true });
  fs.writeFileSync(path.join(appData, "config.json"), JSON.stringify(storedConfig));
  const { driver, stop } = await startDriven(program, env);
  atEnd(t, stop);
  await until("the later pages", () => driver.executeScript(`return document.querySelector(".app")?.dataset.laterParts === "loaded"`));
  return driver;
}

// The sidebar's page items (the about item opens a dialog instead).
const PAGE_ITEMS = "nav .nav-item:not([aria-haspopup])";

test("Tab reaches every control of every page in the real window", async (t) => {
  const driver = await startWithDevices(t, "keyboard-reach");
  const pages = await driver.executeScript(
    `return [...document.querySelectorAll(arguments[0])].map((item) => item.textContent.trim())`,
    PAGE_ITEMS,
  );
  assert.ok(pages.length >= 10, `the sidebar lists the pages (${pages.join(", ")})`);
  // The set-up guide opens at start where no runtime is installed, once the environment has answered,
  // which may come after the later pages: a guide opened in the middle of a page's round would take
  // the focus from it.
  await until("the set-up guide", () => dialogOpen(driver));

  for (const [index, page] of pages.entries()) {
    await t.test(page, async () => {
      await closeDialogs(driver);
      await driver.executeScript(`document.querySelectorAll(arguments[0])[arguments[1]].click()`, PAGE_ITEMS, index);
      await until(`the ${page} page`, () =>
        driver.executeScript(
          `const item = document.querySelectorAll(arguments[0])[arguments[1]];
           const section = [...document.querySelectorAll(".page-section")].find((shown) => shown.style.display !== "none");
           return item.getAttribute("aria-current") === "page" && section?.querySelector("h1, h2") !== null;`,
          PAGE_ITEMS,
          index,
        ),
      );
      await tabRound(driver, page, false);
    });
  }
});

const dialogOpen = (driver) => driver.executeScript(`return document.querySelector("[role=dialog]") !== null`);

// Escape closes the dialog on top, until none is open.
async function closeDialogs(driver) {
  await until("no open dialog", async () => {
    if (!(await dialogOpen(driver))) return true;
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    return false;
  });
}

test("Tab reaches every control of each dialog and stays inside it", async (t) => {
  const driver = await startWithDevices(t, "keyboard-reach-dialogs");

  // `then`, run once the dialog is there, returns whether it is ready (a method chosen).
  const opened = async (what, open, then = "return true;") => {
    await t.test(what, async () => {
      await closeDialogs(driver);
      await driver.executeScript(open);
      await until(`the ${what}`, async () => (await dialogOpen(driver)) && driver.executeScript(then));
      await tabRound(driver, `the ${what}`, true);
    });
  };
  await t.test("the set-up guide, open at start without a runtime", async () => {
    await until("the set-up guide", () => dialogOpen(driver));
    await tabRound(driver, "the set-up guide", true);
  });
  await opened("about dialog", `document.querySelector("nav .nav-item[aria-haspopup]").click()`);
  await opened("device parameters dialog", `document.querySelector(".device-card .params").click()`);
  await opened("delete confirmation", `document.querySelector(".device-card .delete").click()`);
  for (const [index, method] of ["USB", "address", "network scan"].entries()) {
    await opened(
      `add-device dialog, ${method}`,
      `document.querySelector(".devices-page .toolbar .btn-primary").click();`,
      `const button = document.querySelector("[role=dialog] .methods")?.children[${index}];
       if (button?.getAttribute("aria-pressed") === "true") return true;
       button?.click();
       return false;`,
    );
  }
});
