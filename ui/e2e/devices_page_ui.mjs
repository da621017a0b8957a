// The devices page as the real-window flows read and drive it: its cards, their buttons and the focus,
// found as a user sees them (shown, enabled), with a picture of the window left behind when one does not
// come.
import fs from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import { until, xpathLiteral as literal } from "./program_harness.mjs";

// Writes the window's picture to <dir>/devices/<name>.png; without a directory, nothing. A flow's
// pictures of failures are numbered under its own name, as the flows share the directory.
export function shooter(dir, flow) {
  let failures = 0;
  const shot = async (driver, name) => {
    if (!dir) return;
    fs.mkdirSync(path.join(dir, "devices"), { recursive: true });
    fs.writeFileSync(path.join(dir, "devices", `${name}.png`), Buffer.from(await driver.takeScreenshot(), "base64"));
  };
  shot.failed = (driver) => shot(driver, `${flow}-failed-${++failures}`);
  return shot;
}

export function devicesPage(driver, shot) {
  // An element that does not come leaves a picture of the window behind.
  const find = (xpath) =>
    until(`the element ${xpath}`, async () => {
      const found = await driver.findElements(By.xpath(xpath));
      for (const element of found) if (await element.isDisplayed().catch(() => false)) return element;
      return null;
    }).catch(async (error) => {
      await shot.failed(driver).catch(() => {});
      throw error;
    });
  const card = (alias) =>
    `//li[contains(@class,'device-card')][.//span[contains(@class,'alias') and normalize-space(.)=${literal(alias)}]]`;
  const button = (scope, label) =>
    `${scope}//button[normalize-space(.)=${literal(label)} or @aria-label=${literal(label)}]`;
  const enabled = (xpath) =>
    until(`${xpath} to be enabled`, async () => {
      const element = await find(xpath);
      // A blocked button may keep its focus (aria-disabled) and then ignores a click.
      return (await element.isEnabled()) && (await element.getAttribute("aria-disabled")) !== "true" ? element : null;
    });
  const cardNames = () =>
    driver.executeScript("return [...document.querySelectorAll('.device-card .alias')].map((node) => node.textContent)");
  // The control that has the focus: its card's name, and its own name ("card" for the card's surface);
  // `dialog` when the focus is on a dialog itself.
  const focused = () =>
    driver.executeScript(`const active = document.activeElement;
      const card = active?.closest(".device-list > li[data-device-id]");
      return { card: card?.querySelector(".alias")?.textContent ?? null,
               label: active?.classList.contains("card-surface") ? "card" : (active?.getAttribute("aria-label") ?? active?.textContent.trim() ?? null),
               dialog: active?.getAttribute("role") === "dialog" };`);
  const focusIs = (what, expected) =>
    until(what, async () => {
      const now = await focused();
      return now.card === expected.card && now.label === expected.label && !now.dialog;
    });
  // As a keyboard user: from the card's surface, Tab to its control named `label`, and Enter.
  const pressOnCard = async (alias, label) => {
    await driver.executeScript("arguments[0].focus()", await find(`${card(alias)}//div[contains(@class,'card-surface')]`));
    for (let step = 0; step < 12; step++) {
      await driver.actions().sendKeys(Key.TAB).perform();
      const now = await focused();
      if (now.card === alias && now.label === label) return driver.actions().sendKeys(Key.ENTER).perform();
    }
    throw new Error(`Tab never reached ${label} on ${alias}: ${JSON.stringify(await focused())}`);
  };
  // The focus in the field of an edit, or in a dialog.
  const editing = () =>
    until("the field or the dialog", () =>
      driver.executeScript(`return document.activeElement?.tagName === "INPUT" || document.activeElement?.closest("[role=dialog]") !== null`),
    );
  return { find, card, button, enabled, cardNames, focused, focusIs, pressOnCard, editing };
}
