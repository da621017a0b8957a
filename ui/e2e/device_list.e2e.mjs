// Long device lists in the real window against the real core, Debian's adb server and the project's
// fake device: with twelve devices saved, and then with a list long enough to draw far cards as
// stand-ins, reach every card with Tab and scroll the list without meeting a blank card, and find the
// focus back on a card's button after its dialog, though the card moved away meanwhile.
// Usage: node device_list.e2e.mjs <program> <fake_android_device> <fake_scrcpy> [screenshot dir]
import { test } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { startDeviceRig } from "./adb_rig.mjs";
import { devicesPage, shooter } from "./devices_page_ui.mjs";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { startDriven, until, xpathLiteral as literal } from "./program_harness.mjs";

const [program, fakeDevice, fakeScrcpy, screenshotDir] = process.argv.slice(2);
if (!fakeScrcpy) throw new Error("usage: device_list.e2e.mjs <program> <fake_android_device> <fake_scrcpy> [screenshots]");

const root = flowRoot("device-list");
const shot = shooter(screenshotDir, "list");
const page = (driver) => devicesPage(driver, shot);

test("long device lists in the real window", async (t) => {
  const { server, device, env } = await startDeviceRig(t, root, { fakeDevice, fakeScrcpy });
  // The page follows the system language; these steps read the English texts.
  env.LANG = "en_US.UTF-8";
  env.LANGUAGE = "en";

  let session = await startDriven(program, env);
  atEnd(t, () => session.stop());
  let { driver } = session;
  let ui = page(driver);
  // A device the server does not list, then the fake device, online, after it.
  await session.invoke("add_device", { device: { id: "", alias: "Spare", kind: "usb", serial: "OFFLINE-SERIAL", ip: "", port: 0 } });
  await session.invoke("add_device", { device: { id: "", alias: "Fake phone", kind: "wifi", serial: "", ip: "127.0.0.1", port: device.port } });
  await ui.find(`${ui.card("Fake phone")}//span[normalize-space(.)='Online']`);

  // Saved USB devices the server does not list: offline cards with their controls.
  const addSaved = async (from, to) => {
    // A few at a time, each batch well inside the driver's script time-out.
    if (to - from >= 10) {
      for (let start = from; start <= to; start += 10) await addSaved(start, Math.min(start + 9, to));
      return;
    }
    const failed = await driver.executeAsyncScript(
      `const [from, to, done] = arguments;
       (async () => {
         for (let number = from; number <= to; number++) {
           await window.vantrel.invoke("add_device", {
             device: { id: "", alias: "Saved " + number, kind: "usb", serial: "SAVED-" + number, ip: "", port: 0 },
           });
         }
       })().then(() => done(null), (error) => done(JSON.stringify(error)));`,
      from,
      to,
    );
    assert.equal(failed, null);
  };
  const items = () => driver.executeScript("return document.querySelectorAll('.device-list > li[data-device-id]').length");
  // Tab from the page's first control until the focus has left the list past its last card; gives each
  // card the focus was in, and whether a focus rested on a stand-in.
  const tabThroughList = async (count) => {
    await driver.executeScript("arguments[0].focus()", await ui.find(ui.button("", "Add device")));
    const reached = [];
    let onStandIn = 0;
    for (let press = 0; press < count * 12 + 40; press++) {
      await driver.actions().sendKeys(Key.TAB).perform();
      const focused = await driver.executeScript(`
        const card = document.activeElement?.closest(".device-list > li[data-device-id]");
        return card ? { id: card.dataset.deviceId, drawn: card.classList.contains("device-card") } : null;`);
      if (focused && !focused.drawn) onStandIn++;
      if (focused && reached.at(-1) !== focused.id) reached.push(focused.id);
      if (!focused && reached.length > 0) break;
    }
    return { reached, onStandIn };
  };
  const listedIds = () => driver.executeScript("return [...document.querySelectorAll('.device-list > li[data-device-id]')].map((item) => item.dataset.deviceId)");
  // Scrolls the list's section most of a view at a time to the end; after each step, once the page has
  // settled, every item in view is a drawn card showing its name.
  const scrollThrough = async (name) => {
    await driver.executeScript("document.querySelector('#page-devices').scrollTop = 0");
    for (let step = 0; ; step++) {
      await until(`the cards in view drawn at step ${step}`, () =>
        driver.executeScript(`
          const view = document.querySelector("#page-devices").getBoundingClientRect();
          return [...document.querySelectorAll(".device-list > li[data-device-id]")].every((item) => {
            const box = item.getBoundingClientRect();
            if (box.bottom <= view.top || box.top >= view.bottom) return true;
            // Drawn, and neither skipped by the engine's own lazy painting nor hidden.
            const alias = item.querySelector(".alias");
            return item.classList.contains("device-card") && alias?.checkVisibility({ contentVisibilityAuto: true, opacityProperty: true, visibilityProperty: true }) === true;
          });`),
      );
      if (step === 2) await shot(driver, `${name}-scrolled`);
      const moved = await driver.executeScript(`
        const section = document.querySelector("#page-devices");
        const before = section.scrollTop;
        section.scrollTop += section.clientHeight * 0.9;
        return section.scrollTop !== before;`);
      if (!moved) break;
    }
    await shot(driver, `${name}-scrolled-to-end`);
  };

  await t.test("with twelve devices saved, Tab from the top reaches a control on every card and scrolling shows no blank card", async () => {
    await addSaved(3, 12);
    await session.stop();
    session = await startDriven(program, env);
    driver = session.driver;
    ui = page(driver);
    await ui.find(ui.card("Saved 12"));
    await until("twelve cards", async () => (await items()) === 12);
    await shot(driver, "real-twelve");
    const { reached, onStandIn } = await tabThroughList(12);
    assert.deepEqual(reached, await listedIds());
    assert.equal(onStandIn, 0);
    await shot(driver, "real-twelve-tabbed");
    await scrollThrough("real-twelve");
  });

  await t.test("a list long enough for stand-ins: scrolled to, every card is drawn; Tab and Shift+Tab onto a stand-in reach its card", async () => {
    await addSaved(13, 110);
    await until("110 items", async () => (await items()) === 110, 60000);
    await until("far cards drawn as stand-ins", async () => (await driver.findElements(By.css("li.stand-in"))).length > 0);
    await scrollThrough("real-long");
    const ids = await listedIds();
    const focusedIn = () =>
      driver.executeScript(`
        const card = document.activeElement?.closest(".device-list > li.device-card");
        return card ? { id: card.dataset.deviceId, label: document.activeElement.getAttribute("aria-label") ?? document.activeElement.textContent.trim() } : null;`);

    // The focus holds its card drawn while the list scrolls away; Tab from its last control meets the
    // next card's stand-in, which draws the card and gives the focus to its first control.
    await driver.executeScript("document.querySelector('#page-devices').scrollTop = 0");
    const firstDelete = await ui.find(ui.button(`//li[@data-device-id=${literal(ids[0])}]`, "Delete"));
    await driver.executeScript("arguments[0].focus()", firstDelete);
    // The engine may bring the focused control into view after the script has run: scroll until it stays.
    await until("the second card a stand-in", () =>
      driver.executeScript(
        `document.querySelector('#page-devices').scrollTop = 1e9;
         return document.querySelector('li.stand-in[data-device-id="' + CSS.escape(arguments[0]) + '"]') !== null;`,
        ids[1],
      ),
    );
    await driver.actions().sendKeys(Key.TAB).perform();
    await until("the focus on the second card's surface", async () => {
      const focused = await focusedIn();
      return focused?.id === ids[1] && (await driver.executeScript("return document.activeElement.classList.contains('card-surface')"));
    });
    await shot(driver, "real-long-tab");

    // Shift+Tab from the launch bar onto the last card's stand-in lands on that card's last control.
    await driver.executeScript("document.querySelector('#page-devices').scrollTop = 0");
    await until("the last card a stand-in", async () => (await driver.findElements(By.css(`li.stand-in[data-device-id="${ids.at(-1)}"]`))).length === 1);
    const after = await until("a control after the list", () =>
      driver.executeScript(`return [...document.querySelectorAll(".launch-bar button, .launch-bar [tabindex='0']")].find((element) => !element.disabled) ?? null`),
    );
    await driver.executeScript("arguments[0].focus()", after);
    await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    await until("the focus on the last card's last control", async () => {
      const focused = await focusedIn();
      return focused?.id === ids.at(-1) && focused.label === "Delete";
    });
    await shot(driver, "real-long-shift-tab");
  });

  await t.test("sorted by status, the parameters dialog gives the focus back to its card's button after the device went offline and its card moved away", async () => {
    // Descending (Status chosen twice): the offline devices first, the one online last.
    for (const direction of ["first", "last"]) {
      await (await ui.find("//div[contains(@class,'sort')]//*[@role='combobox']")).click();
      await (await ui.find("//*[@role='option'][starts-with(normalize-space(.),'Status')]")).click();
      await until(`Fake phone ${direction}`, async () => {
        const names = await driver.executeScript(`return [...document.querySelectorAll(".device-list > li[data-device-id]")]
          .map((item) => item.querySelector(".alias")?.textContent ?? item.getAttribute("aria-label").split(" · ")[0])`);
        return names[direction === "first" ? 0 : names.length - 1] === "Fake phone";
      });
    }
    const placeOfPhone = () =>
      driver.executeScript(`return [...document.querySelectorAll(".device-list > li[data-device-id]")]
        .findIndex((item) => (item.querySelector(".alias")?.textContent ?? item.getAttribute("aria-label").split(" · ")[0]) === "Fake phone")`);
    await driver.executeScript("document.querySelector('#page-devices').scrollTop = 1e9");
    const params = await ui.find(ui.button(ui.card("Fake phone"), "Parameters"));
    await driver.executeScript("arguments[0].focus()", params);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await ui.find("//div[@role='dialog' and .//h2[normalize-space(.)='Device parameters']]");
    // The device leaves adb: offline, its card goes up among the offline ones, far above the view.
    await server.adb("disconnect", `127.0.0.1:${device.port}`);
    await until("the card moved among the offline devices", async () => (await placeOfPhone()) === 1);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await ui.focusIs("the focus back on the card's Parameters", { card: "Fake phone", label: "Parameters" });
  });
});
